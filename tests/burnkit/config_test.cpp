/*
 * Checks the file side of Config: where Config::load looks, what it returns for missing,
 * malformed, oversized or non-regular files, and how Config::save_with writes a changed copy back.
 * ConfigFile points XDG_CONFIG_HOME at a fresh working folder, so each test sees its own
 * burnkit/burnkit.toml. config_text and toml_basic_string are checked against exact text and read
 * back through read_config_text, so writing and reading agree. Save tests check the text, the
 * permissions, and that the folder holds only burnkit.toml afterwards, even after a write that
 * fails part-way.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <gtest/gtest.h>

#include "burnkit/cli/config/config.h"
#include "burnkit/cli/config/config_reader.h"
#include "burnkit/cli/config/config_writer.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

namespace fs = std::filesystem;
using burnkit::Config;
using burnkit::UsbDevice;
using testing_support::ScopedEnv;
using testing_support::WorkingFolder;

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything in a folder, to show that nothing was left behind.
std::vector<std::string> entries(const fs::path& folder) {
    // Sorted so that the comparison does not depend on the order the directory lists its entries.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A change for save_with: the lambda keeps its own copy of the device and appends it to whichever
// Config it is handed.
auto append(UsbDevice device) {
    return [device](Config& config) { config.usb_device.push_back(device); };
}

// The text config_text gives for one serial and one device; several tests write it and compare
// against it.
const std::string WORKED_EXAMPLE = "[connection]\nserial = \"COM3\"\n\n[[usb_device]]\nvid = \"10c4\"\npid = \"ea60\"\n";

TEST(ConfigText, WorkedExampleBothWays) {
    Config config;
    config.connection.serial = "COM3";
    config.usb_device = {{0x10C4, 0xEA60}};
    // Ids come out in lower case without 0x, and a blank line comes before each [[usb_device]]
    // table.
    EXPECT_EQ(burnkit::config_text(config).value(), WORKED_EXAMPLE);

    const auto read = burnkit::read_config_text(WORKED_EXAMPLE);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, config);
}

TEST(ConfigText, FurtherDevicesShortIdsAndNoSerial) {
    Config config;
    config.usb_device = {{0x1A86, 0x7523}, {0x0403, 0x0}, {0xF, 0xFF}};
    // [connection] is written even with no serial. Ids drop leading zeros, so 0x0403 becomes "403"
    // and 0x0 becomes "0".
    EXPECT_EQ(burnkit::config_text(config).value(),
              "[connection]\n"
              "\n[[usb_device]]\nvid = \"1a86\"\npid = \"7523\"\n"
              "\n[[usb_device]]\nvid = \"403\"\npid = \"0\"\n"
              "\n[[usb_device]]\nvid = \"f\"\npid = \"ff\"\n");
}

TEST(ConfigText, PortNamesAreEscapedAndReadBack) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\\u007F\""},
        {"\xC2\x85", "\"\\u0085\""},
        {"串口 é", "\"串口 é\""},
    };
    for (const auto& [name, quoted] : cases) {
        EXPECT_EQ(burnkit::toml_basic_string(name), quoted);
        Config config;
        config.connection.serial = name;
        config.usb_device = {{1, 2}};
        const auto read = burnkit::read_config_text(burnkit::config_text(config).value());
        ASSERT_TRUE(read.has_value()) << read.error();
        EXPECT_EQ(read->connection.serial, name);
    }
}

// Tests that load and save in a temporary configuration home.
class ConfigFile : public testing::Test {
protected:
    // Declared before xdg so that the folder exists when its path goes into XDG_CONFIG_HOME, since
    // members are built in declaration order.
    WorkingFolder folder;
    ScopedEnv xdg{"XDG_CONFIG_HOME", (folder.path() / "xdg").string()};
    // Where load and save are expected to look.
    fs::path location = folder.path() / "xdg" / "burnkit" / "burnkit.toml";
};

TEST_F(ConfigFile, MissingFileOrFolderGivesDefaultAndCreatesNothing) {
    const auto config = Config::load();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->connection.serial, std::nullopt);
    EXPECT_TRUE(config->usb_device.empty());
    EXPECT_EQ(config->file_path, location);
    // Loading creates no folders; only saving does.
    EXPECT_FALSE(fs::exists(folder.path() / "xdg"));

    fs::create_directories(location);  // a folder where the file should be cannot be read as one
    // A directory at the file's path is treated like no file and still gives the default.
    const auto from_folder = Config::load();
    ASSERT_TRUE(from_folder.has_value());
    EXPECT_TRUE(from_folder->usb_device.empty());
    EXPECT_EQ(from_folder->file_path, location);
}

TEST_F(ConfigFile, LoadReadsTheFileAndSetsItsPath) {
    // A leading byte-order mark in the file is accepted.
    folder.write_file("xdg/burnkit/burnkit.toml", "\xEF\xBB\xBF" + WORKED_EXAMPLE);
    const auto config = Config::load();
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->connection.serial, "COM3");
    EXPECT_EQ(config->usb_device, (std::vector<UsbDevice>{{0x10C4, 0xEA60}}));
    EXPECT_EQ(config->file_path, location);
}

TEST_F(ConfigFile, UnreadableContentGivesAReportNotTheDefault) {
    // \xC0\xAF is not valid UTF-8. It sits at index 23, after the 13 bytes of the first line and
    // the 10 of serial = ", so load reports it instead of falling back to the default.
    folder.write_file("xdg/burnkit/burnkit.toml", "[connection]\nserial = \"\xC0\xAF\"\n");
    const auto bad_bytes = Config::load();
    ASSERT_FALSE(bad_bytes.has_value());
    EXPECT_EQ(burnkit::display_text(bad_bytes.error()), "invalid utf-8 sequence of 1 bytes from index 23");

    folder.write_file("xdg/burnkit/burnkit.toml", "[[usb_device]]\npid = '1'\n");
    const auto bad_model = Config::load();
    ASSERT_FALSE(bad_model.has_value());
    EXPECT_EQ(burnkit::display_text(bad_model.error()), "missing field `vid` for key `usb_device` at line 1 column 1");
}

// The process's peak resident memory in KiB since it was last reset (Linux).
std::size_t peak_memory_kib() {
    // VmHWM holds the peak resident size in kB; 0 is returned when no such line is found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
    }
    return 0;
}

// Writing 5 to clear_refs resets the peak, so the next VmHWM reading starts from current use.
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

TEST_F(ConfigFile, OversizedFileIsRefusedWithoutReadingItAll) {
    // A character that the limit cuts in two, then a byte that is no UTF-8: neither may be looked at.
    folder.write_file("xdg/burnkit/burnkit.toml", std::string(1048576, '#') + "\xC3\xA9\xFF");
    // The file is 1048579 bytes, three past the limit, and the refusal must come from its size.
    const auto cut = Config::load();
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(burnkit::display_text(cut.error()), "a document larger than 1048576 bytes");

    // 64 MiB, sparse so that it costs no disk, must not cost memory in proportion either.
    fs::resize_file(location, 64 * 1048576);
    reset_peak_memory();
    const std::size_t before = peak_memory_kib();
    const auto large = Config::load();
    // Reading all 64 MiB would lift the peak by about 65536 KiB; the test allows less than 16384.
    const std::size_t grown = peak_memory_kib() - before;
    ASSERT_FALSE(large.has_value());
    EXPECT_EQ(burnkit::display_text(large.error()), "a document larger than 1048576 bytes");
    EXPECT_LT(grown, 16u * 1024) << "KiB";
}

// Config::load on a thread of its own. A load that waits for a writer of a FIFO is given one, which
// closes at once, so that a regression fails the test instead of hanging it.
common::Result<Config, burnkit::Report> load_without_hanging(const fs::path& location) {
    // Runs on its own thread so that the wait below can time out. The lambda finds the file
    // through the environment, not through the argument.
    auto loading = std::async(std::launch::async, [] { return Config::load(); });
    if (loading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "loading blocked on " << location;
        // Opening the FIFO's write end lets a reader blocked in open go on, and closing it gives
        // that reader end of file, so get() below returns.
        const int writer = open(location.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    return loading.get();
}

TEST_F(ConfigFile, NoRegularFileInItsPlaceIsNotReadAndGivesTheDefault) {
    const std::pair<std::string, std::function<void(const fs::path&)>> cases[] = {
        {"a symbolic link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    };
    // Reading either entry would not finish: /dev/zero never ends, and opening a FIFO for reading
    // waits for a writer.
    fs::create_directories(location.parent_path());
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        make(location);
        const auto config = load_without_hanging(location);
        ASSERT_TRUE(config.has_value()) << burnkit::display_text(config.error());
        EXPECT_EQ(config->connection.serial, std::nullopt);
        EXPECT_TRUE(config->usb_device.empty());
        EXPECT_EQ(config->file_path, location);
        // Removed so that the next case can create its own entry at the same path.
        fs::remove(location);
    }
}

TEST(ConfigLocation, FallsBackToHomeWhenXdgIsUnsetOrRelative) {
    WorkingFolder folder;
    ScopedEnv home("HOME", folder.path().string());
    // An unset and a relative XDG_CONFIG_HOME both fall back to HOME/.config.
    for (const std::optional<std::string>& xdg : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        ScopedEnv unset("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(Config::load().value().file_path, folder.path() / ".config" / "burnkit" / "burnkit.toml");
    }
}

TEST_F(ConfigFile, SaveAppendsToACopyAndCreatesTheFolders) {
    // save_with takes the loaded Config as const and changes a copy. loaded therefore gains no
    // device, and a second save starts from it again.
    const Config loaded = Config::load().value();
    ASSERT_TRUE(Config::save_with(loaded, append({0x10C4, 0xEA60})).has_value());
    EXPECT_EQ(file_text(location), "[connection]\n\n[[usb_device]]\nvid = \"10c4\"\npid = \"ea60\"\n");
    EXPECT_TRUE(loaded.usb_device.empty());

    // A second save from the same loaded Config replaces the first one's addition.
    ASSERT_TRUE(Config::save_with(loaded, append({0x1A86, 0x7523})).has_value());
    EXPECT_EQ(Config::load().value().usb_device, (std::vector<UsbDevice>{{0x1A86, 0x7523}}));

    // Saving a device already listed lists it twice.
    const Config reloaded = Config::load().value();
    ASSERT_TRUE(Config::save_with(reloaded, append({0x1A86, 0x7523})).has_value());
    const Config twice = Config::load().value();
    EXPECT_EQ(twice.usb_device, (std::vector<UsbDevice>{{0x1A86, 0x7523}, {0x1A86, 0x7523}}));
    // Only burnkit.toml remains in the folder, so the save leaves no other file beside it.
    EXPECT_EQ(entries(location.parent_path()), std::vector<std::string>{"burnkit.toml"});
}

TEST_F(ConfigFile, SaveKeepsTheRememberedPortAndThePermissions) {
    // other = 1 is a key the model does not hold. The saved text equals WORKED_EXAMPLE, so the
    // serial is kept and that key is not.
    folder.write_file("xdg/burnkit/burnkit.toml", "[connection]\nserial = 'COM3'\nother = 1\n");
    fs::permissions(location, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(Config::save_with(Config::load().value(), append({0x10C4, 0xEA60})).has_value());
    EXPECT_EQ(file_text(location), WORKED_EXAMPLE);
    // The owner-only permissions set here remain after the save.
    EXPECT_EQ(fs::status(location).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigFile, SaveWritesThroughASymbolicLink) {
    folder.write_file("real/burnkit.toml", "");
    fs::create_directories(location.parent_path());
    fs::create_symlink(folder.path() / "real" / "burnkit.toml", location);
    ASSERT_TRUE(Config::save_with(Config::load().value(), append({1, 2})).has_value());
    // The link stays a link, and the new text lands in its target.
    EXPECT_TRUE(fs::is_symlink(location));
    EXPECT_EQ(burnkit::read_config_text(file_text(folder.path() / "real" / "burnkit.toml")).value().usb_device,
              (std::vector<UsbDevice>{{1, 2}}));
}

TEST_F(ConfigFile, FolderThatCannotBeCreatedLeavesEverythingAlone) {
    // A regular file where the burnkit folder belongs makes creating the folder fail.
    folder.write_file("xdg/burnkit", "a file where the folder belongs");
    const auto saved = Config::save_with(Config::load().value(), append({1, 2}));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(burnkit::display_text(saved.error()), "Failed to create config directory");
    // The chain that starts at the report's cause holds one entry.
    EXPECT_EQ(burnkit::cause_chain(burnkit::cause(saved.error())).size(), 1u);
    EXPECT_EQ(file_text(folder.path() / "xdg" / "burnkit"), "a file where the folder belongs");
}

TEST_F(ConfigFile, FailedWriteKeepsTheOldFileWhole) {
    folder.write_file("xdg/burnkit/burnkit.toml", WORKED_EXAMPLE);
    const Config loaded = Config::load().value();

    // Files may grow to 10 bytes only, so the new text breaks off part-way.
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const auto saved = Config::save_with(loaded, append({0x1A86, 0x7523}));
    // The limit and the handler are restored before any assertion, so a failing ASSERT cannot
    // leave them set for later tests.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(burnkit::display_text(saved.error()), "Failed to write config to " + location.string());
    EXPECT_EQ(burnkit::cause_chain(burnkit::cause(saved.error())).size(), 1u);
    // The old text is still whole, and no partly written file is left beside it.
    EXPECT_EQ(file_text(location), WORKED_EXAMPLE);
    EXPECT_EQ(entries(location.parent_path()), std::vector<std::string>{"burnkit.toml"});
}

TEST_F(ConfigFile, FolderInPlaceOfTheFileIsAWriteFailure) {
    // A directory at the file's path loads as the default, but the save cannot replace it.
    fs::create_directories(location);
    const auto saved = Config::save_with(Config::load().value(), append({1, 2}));
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(burnkit::display_text(saved.error()), "Failed to write config to " + location.string());
    EXPECT_TRUE(fs::is_directory(location));
    EXPECT_EQ(entries(location.parent_path()), std::vector<std::string>{"burnkit.toml"});
}

TEST_F(ConfigFile, PortNameThatIsNotUtf8IsNotSerialized) {
    Config config = Config::load().value();
    // A lone \xff is never valid UTF-8, so this serial cannot be serialized.
    const auto saved = Config::save_with(config, [](Config& c) { c.connection.serial = "COM\xff"; });
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(burnkit::display_text(saved.error()), "Failed to serialize config");
    // Serializing fails before any folder is created.
    EXPECT_FALSE(fs::exists(folder.path() / "xdg"));
}

}  // namespace
