/*
 * Runs VelkTask jobs against simulated boards and checks the pair run returns, the task's status
 * and message, what it prints, and the state the simulated chip is left in. The fixture points
 * XDG_CONFIG_HOME into a working folder, so configuration is read from there. Firmware is written
 * under resources/esp/<version>/ in the same folder. Boards sit on in-memory ports of a backend on
 * a fake clock, each pairing the company serial device with a SimChip. In the returned pair, true
 * marks a failed job and the text is the message shown.
 */
#include "tavrinfile/velk_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "burnkit/protocol/command_type.h"
#include "common/broken_assumption.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/elf_fixture.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/sim_chip/sim_chip.h"
#include "tests/support/sim_device/sim_backend.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

using namespace testing_support;
using tavrinfile::VelkStatus;
using tavrinfile::VelkTask;

class VelkTaskTest : public testing::Test {
protected:
    WorkingFolder folder;
    // Set before any task runs, so burnkit.toml is looked up only inside the working folder.
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    FakeClock clock;
    SimBackend backend{clock};

    static constexpr const char* PORT = "/dev/ttyUSB3";

    // One of the company's boards with the chip on PORT.
    std::shared_ptr<SimChip> add_board(burnkit::Chip chip_type, std::vector<SimFault> faults = {},
                                       const std::string& port = PORT) {
        SimChipOptions options;
        options.chip = chip_type;
        options.faults = std::move(faults);
        auto chip = std::make_shared<SimChip>(options);
        backend.add_memory_board(port, SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"), chip);
        return chip;
    }

    void write_elf(const std::string& version, const std::string& fixture_name) {
        const auto bytes = fixture(fixture_name);
        folder.write_file("resources/esp/" + version + "/firmware.elf", std::string(bytes.begin(), bytes.end()));
    }

    // Captures stdout around run alone, so output from setup is left out.
    std::string run(VelkTask& task, std::pair<bool, std::string>& result) {
        testing::internal::CaptureStdout();
        result = task.run(backend, clock);
        return captured_stdout();
    }
};

TEST_F(VelkTaskTest, OtherJobKindsDoNoDeviceWork) {
    // Kind matching is exact: changed case, a trailing space or an empty kind all end in the
    // generic failure text without any work on COM3.
    for (const char* kind : {"WriteBin", "writebin ", "", "Flash", "flash "}) {
        VelkTask task("COM3", "v1", kind);
        std::pair<bool, std::string> result;
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const std::string out = run(task, result);

        EXPECT_EQ(result, (std::pair<bool, std::string>{true, "执行异常！"})) << kind;
        EXPECT_EQ(task.status, VelkStatus::Failed);
        EXPECT_EQ(task.message, "执行异常！");
        EXPECT_FALSE(task.finish_time.has_value());
        // The begin line carries seconds since the epoch, checked to lie within 5 s after the time
        // taken before run.
        const std::string begin = "dev:COM3,ver:v1,begin update:";
        ASSERT_EQ(out.rfind(begin, 0), 0u) << out;
        const long long seconds = std::stoll(out.substr(begin.size()));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, before + 5);
        EXPECT_NE(out.find("\nCOM3更新失败:Some(\"执行异常！\")\n"), std::string::npos) << out;
    }
}

TEST_F(VelkTaskTest, AbsentPortGivesTheConnectFailure) {
    // The connect error prefix is followed by the backend's own open error text.
    VelkTask task("/dev/ttyGONE", "v1", "writebin");
    std::pair<bool, std::string> result;
    run(task, result);
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, "设备连接错误，请检查所选端口或设备连接状态：The serial port '/dev/ttyGONE' could not be found");
    EXPECT_EQ(task.status, VelkStatus::Failed);
}

TEST_F(VelkTaskTest, UnreadableConfigurationIsABrokenAssumption) {
    // An unclosed table header makes the file unparsable; the job throws before printing its begin
    // line, and the status stays NotRun.
    folder.write_file("config/burnkit/burnkit.toml", "[connection\n");
    VelkTask task("COM3", "v1", "writebin");
    testing::internal::CaptureStdout();
    EXPECT_THROW((void)task.run(backend, clock), common::BrokenAssumption);
    const std::string out = captured_stdout();
    EXPECT_EQ(out.find("更新"), std::string::npos) << out;
    EXPECT_EQ(task.status, VelkStatus::NotRun);
}

TEST_F(VelkTaskTest, FlashWritesTheImageBuiltFromTheElfFile) {
    auto chip = add_board(burnkit::Chip::Esp8266);
    write_elf("v1", "esp8266.elf");
    VelkTask task(PORT, "v1", "flash");
    std::pair<bool, std::string> result;
    const std::string out = run(task, result);

    EXPECT_EQ(result, (std::pair<bool, std::string>{false, "刷机成功！"}));
    EXPECT_EQ(task.status, VelkStatus::Succeeded);
    EXPECT_EQ(chip->flash(0, 1), std::vector<uint8_t>{0xE9});  // the main image's magic
    EXPECT_FALSE(chip->commands(burnkit::CommandType::FlashBegin).empty());
    // A successful flash leaves the chip running its application, while the failures below leave
    // it in Loader mode.
    EXPECT_EQ(chip->mode(), SimChipMode::Application);
    const auto board = out.find("Chip type:");
    const auto completed = out.find("\nFlashing has completed!\n");
    ASSERT_NE(board, std::string::npos) << out;
    ASSERT_NE(completed, std::string::npos) << out;
    // The board information is printed before the completion line.
    EXPECT_LT(board, completed);
    EXPECT_NE(out.find(std::string(PORT) + "更新成功！\n"), std::string::npos) << out;
}

TEST_F(VelkTaskTest, FlashAsksForNoModeSizeOrFrequency) {
    // A board with 2 MB of flash: the header takes the detected size and the image's own defaults.
    SimChipOptions options;
    options.chip = burnkit::Chip::Esp8266;
    // The flash id the simulated chip reports for default attach parameters.
    options.flash_ids = {{burnkit::SpiAttachParams{}, 0x001540EF}};
    auto chip = std::make_shared<SimChip>(options);
    backend.add_memory_board(PORT, SimDevice::company("SN:AA-S123-1-2-3\r\n", "FV:123\r\n"), chip);
    write_elf("v1", "esp8266.elf");
    VelkTask task(PORT, "v1", "flash");
    std::pair<bool, std::string> result;
    run(task, result);

    ASSERT_EQ(result, (std::pair<bool, std::string>{false, "刷机成功！"}));
    // Only header bytes 0, 2 and 3 are checked; byte 1 is not compared.
    const auto header = chip->flash(0, 4);
    EXPECT_EQ(header[0], 0xE9);
    EXPECT_EQ(header[2], 0x02) << "DIO";
    EXPECT_EQ(header[3], 0x30) << "2 MB at 40 MHz";
}

// A failed "flash" job: the result text, and where the chip is left.
struct FlashFailure {
    const char* name;
    burnkit::Chip chip;
    const char* fixture;  // written as firmware.elf; none when empty
    const char* text;     // the result text starts with it
    // The result text ends with it; an empty value checks nothing, since the empty suffix always
    // matches.
    const char* ends_with;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const FlashFailure& failure, std::ostream* out) { *out << failure.name; }

class FlashFailureTest : public VelkTaskTest, public testing::WithParamInterface<FlashFailure> {};

const FlashFailure FLASH_FAILURES[] = {
    {"NoElfFile", burnkit::Chip::Esp32c3, "", "读取固件升级文件失败：No such file or directory,", "/resources/esp/v1/firmware.elf"},
    {"ElfFileIsAFolder", burnkit::Chip::Esp32c3, "/", "读取固件升级文件失败：Is a directory,", "/resources/esp/v1/firmware.elf"},
    // The default build carries no second-stage bootloader; the report's display text, not its debug form.
    {"NoBuiltInBootloader", burnkit::Chip::Esp32c3, "esp32c3.elf",
     "刷机中出现错误：This build carries no second-stage bootloader for the ESP32-C3", ""},
    {"NotAnElfFile", burnkit::Chip::Esp8266, "esp32c3.ld", "刷机中出现错误：Supplied elf image is not valid", ""},
};

TEST_P(FlashFailureTest, ConnectsShowsTheBoardThenFailsWithTheText) {
    const FlashFailure& failure = GetParam();
    auto chip = add_board(failure.chip);
    const std::string name = failure.fixture;
    // "/" puts a folder where firmware.elf should be; an empty name makes only the version folder,
    // so the file is missing.
    if (name == "/") {
        folder.make_folder("resources/esp/v1/firmware.elf");
    } else if (name.empty()) {
        folder.make_folder("resources/esp/v1");
    } else {
        write_elf("v1", name);
    }
    VelkTask task(PORT, "v1", "flash");
    std::pair<bool, std::string> result;
    const std::string out = run(task, result);

    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second.rfind(failure.text, 0), 0u) << result.second;
    const std::string end = failure.ends_with;
    // std::min keeps substr in range when the text is shorter than ends_with; then the whole text
    // is compared, and the check fails unless the two are equal.
    EXPECT_EQ(result.second.substr(result.second.size() - std::min(end.size(), result.second.size())), end)
        << result.second;
    EXPECT_EQ(task.status, VelkStatus::Failed);
    // The board was connected and described before the failure came.
    EXPECT_NE(out.find("Chip type:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Flashing has completed!"), std::string::npos) << out;
    EXPECT_EQ(chip->mode(), SimChipMode::Loader);
}

INSTANTIATE_TEST_SUITE_P(Failures, FlashFailureTest, testing::ValuesIn(FLASH_FAILURES),
                         [](const testing::TestParamInfo<FlashFailure>& row) { return std::string(row.param.name); });

TEST_F(VelkTaskTest, FlashStopsWhenTheBoardInformationCannotBeRead) {
    // Count the register reads of a connect, so the next one, the board information's, can fail.
    auto healthy = add_board(burnkit::Chip::Esp32c3);
    write_elf("v1", "esp8266.elf");
    {
        VelkTask probe(PORT, "v1", "writebin");
        std::pair<bool, std::string> ignored;
        run(probe, ignored);
    }
    // Counts the ReadReg commands the probe's writebin job sent to the healthy board, the reads
    // one connect makes.
    const auto reads_at_connect = static_cast<uint32_t>(healthy->commands(burnkit::CommandType::ReadReg).size());
    ASSERT_GT(reads_at_connect, 0u);

    const std::string faulty = "/dev/ttyUSB4";
    // Per the comment above, ReadReg number reads_at_connect + 1, the first read after connecting,
    // answers with an error status.
    add_board(burnkit::Chip::Esp32c3, {{SimFault::Kind::ErrorStatus, burnkit::CommandType::ReadReg, reads_at_connect + 1}},
              faulty);
    VelkTask task(faulty, "v1", "flash");
    testing::internal::CaptureStdout();
    try {
        (void)task.run(backend, clock);
        // Reached only if run returned normally, which counts as a failure here.
        ADD_FAILURE() << "the job went on without its board information";
    } catch (const common::BrokenAssumption& error) {
        EXPECT_EQ(std::string(error.what()).rfind("the board information cannot be read: ", 0), 0u) << error.what();
    }
    const std::string out = captured_stdout();
    // Nothing about the update is printed and the status stays NotRun.
    EXPECT_EQ(out.find("更新"), std::string::npos) << out;
    EXPECT_EQ(task.status, VelkStatus::NotRun);
}

}  // namespace
