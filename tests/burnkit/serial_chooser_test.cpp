/*
 * Tests how the serial port is chosen: name matching in find_serial_port, filtering in
 * keep_usable_ports, known-board detection, port labels, and get_serial_port_info. The last of
 * these takes the requested port first, then the port remembered in the config, and otherwise
 * works through the usable listed ports, asking questions where needed. ListedPorts stands in for
 * the serial backend and returns a fixed list, while ScriptedPrompt hands out queued answers and
 * records every question and list it is shown. The Chooser fixture points XDG_CONFIG_HOME into a
 * temporary folder, so loading and saving the config touch only that folder.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "burnkit/cli/serial.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/fixtures/scripted_prompt.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

using burnkit::Config;
using burnkit::ConnectRequest;
using burnkit::Error;
using serial::IoError;
using burnkit::UsbDevice;
using serial::DetectedPort;
using serial::PortType;
using testing_support::ScriptedPrompt;

DetectedPort usb(std::string name, uint16_t vid, uint16_t pid, std::optional<std::string> product = std::nullopt) {
    DetectedPort port{std::move(name), PortType::Usb, {}};
    port.usb.vid = vid;
    port.usb.pid = pid;
    port.usb.product = std::move(product);
    return port;
}

DetectedPort typed(std::string name, PortType type) {
    return DetectedPort{std::move(name), type, {}};
}

// Lists the ports it is given (or fails to list); opening is not the chooser's business.
class ListedPorts final : public serial::Backend {
public:
    explicit ListedPorts(serial::Result<std::vector<DetectedPort>> ports) : ports_(std::move(ports)) {}
    serial::Result<std::vector<DetectedPort>> list_ports() override { return ports_; }
    // Opening always fails, so any test that reached open() would end in an error instead of a
    // port.
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string&, uint32_t, serial::Timeout) override {
        return common::unexpected(serial::Error::no_device());
    }

private:
    serial::Result<std::vector<DetectedPort>> ports_;
};

// Returns the matching alternative of the error's kind variant. For any other kind it throws with
// the error's debug text, so a wrong error stops the test and shows what actually came back.
template <class Kind>
const Kind& error_kind(const burnkit::Result<DetectedPort>& result) {
    EXPECT_FALSE(result.has_value());
    const Kind* kind = std::get_if<Kind>(&result.error().kind);
    if (kind == nullptr) throw std::runtime_error("other error: " + burnkit::debug_text(result.error()));
    return *kind;
}

// Chooser runs with a configuration file in a temporary home.
class Chooser : public testing::Test {
protected:
    // A new backend is built for every call, but config and prompt belong to the fixture, so
    // scripted answers are used up in order across several choose calls in one test.
    burnkit::Result<DetectedPort> choose(std::vector<DetectedPort> ports, ConnectRequest request = {}) {
        ListedPorts backend(std::move(ports));
        return burnkit::get_serial_port_info(request, config, backend, prompt);
    }

    // Members are initialized in declaration order: the folder must exist before XDG_CONFIG_HOME
    // points into it, and that variable must be set before Config::load runs in config's
    // initializer.
    testing_support::WorkingFolder folder;
    testing_support::ScopedEnv xdg{"XDG_CONFIG_HOME", (folder.path() / "xdg").string()};
    Config config = Config::load().value();
    ScriptedPrompt prompt;
};

TEST(FindSerialPort, ComparesFullyLowerCasedNames) {
    const std::vector<DetectedPort> ports = {usb("COM3", 1, 2), usb("com3", 3, 4), usb("ΣΊΣΥΦΟΣ", 5, 6)};
    // "com3" matches both COM3 and com3 once lower-cased; the first port in list order wins, so
    // vid 1 is returned.
    EXPECT_EQ(burnkit::find_serial_port(ports, "com3")->usb.vid, 1);
    EXPECT_EQ(burnkit::find_serial_port(ports, "Com3")->usb.vid, 1);
    // Only full lower-casing turns the last capital sigma into a final sigma.
    EXPECT_EQ(burnkit::find_serial_port(ports, "σίσυφος")->usb.vid, 5);

    const auto missing = burnkit::find_serial_port(ports, "Com9");
    // The not-found error keeps the name exactly as requested, not its lower-cased form.
    EXPECT_EQ(error_kind<Error::SerialNotFound>(missing).port, "Com9");
    EXPECT_EQ(burnkit::display_text(missing.error()), "The serial port 'Com9' could not be found");
}

TEST(PortFilter, KeepsUsbAndUntypedPortsInOrder) {
    std::vector<DetectedPort> ports = {typed("pci", PortType::Pci), usb("a", 1, 2), typed("bt", PortType::Bluetooth),
                                       typed("b", PortType::Unknown), usb("c", 3, 4)};
    // USB and Unknown ports stay and PCI and Bluetooth ports are removed, with the survivors kept
    // in their original relative order.
    burnkit::keep_usable_ports(ports);
    EXPECT_EQ(ports, (std::vector<DetectedPort>{usb("a", 1, 2), typed("b", PortType::Unknown), usb("c", 3, 4)}));
}

TEST(KnownBoards, ConfiguredAndCommonPairsMatchOnBothIds) {
    const std::vector<UsbDevice> configured = {{0x0403, 0x6001}};
    struct Case {
        uint16_t vid, pid;
        bool known;
    };
    // A port counts as known only when vid and pid match the same pair, either a configured one or
    // one of the built-in common pairs. Mixing the ids of two known pairs, or matching only the
    // vid, gives false.
    const Case cases[] = {{0x0403, 0x6001, true}, {0x10C4, 0xEA60, true}, {0x1A86, 0x7523, true},
                          {0x10C4, 0x7523, false}, {0x1A86, 0xEA60, false}, {0x0403, 0x6010, false}, {0, 0, false}};
    for (const Case& c : cases) {
        serial::UsbPortDescription description;
        description.vid = c.vid;
        description.pid = c.pid;
        EXPECT_EQ(burnkit::usb_device_list_contains(configured, description), c.known) << c.vid << ":" << c.pid;
    }
}

TEST(PortLabels, BoldKnownBoardsOnlyWhenStyled) {
    const std::vector<DetectedPort> ports = {usb("/dev/ttyUSB0", 0x1A86, 0x7523, "USB Serial"), usb("/dev/ttyUSB1", 1, 2),
                                             typed("/dev/ttyS0", PortType::Unknown),
                                             usb("/dev/ttyACM0", 0x0403, 0x6001)};
    const std::vector<UsbDevice> configured = {{0x0403, 0x6001}};
    // Known boards get bold escapes around the port name only. A product name, when present,
    // follows after " - ", and an untyped port shows its bare name.
    EXPECT_EQ(burnkit::serial_port_labels(ports, configured, true),
              (std::vector<std::string>{"\x1b[1m/dev/ttyUSB0\x1b[0m - USB Serial", "/dev/ttyUSB1", "/dev/ttyS0",
                                        "\x1b[1m/dev/ttyACM0\x1b[0m"}));
    EXPECT_EQ(burnkit::serial_port_labels(ports, configured, false),
              (std::vector<std::string>{"/dev/ttyUSB0 - USB Serial", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"}));
}

TEST_F(Chooser, NamedPortIsFoundWithoutPrompts) {
    ConnectRequest request;
    request.port = "com3";
    config.connection.serial = "COM7";
    // The requested port wins over the remembered COM7. It is matched case-insensitively, and the
    // listed spelling COM3 is what comes back.
    const auto port = choose({usb("COM7", 1, 2), usb("COM3", 3, 4)}, request);
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->port_name, "COM3");
    EXPECT_TRUE(prompt.questions().empty());
}

TEST_F(Chooser, NamedPortMustBeListedAsUsbOrUntyped) {
    ConnectRequest request;
    request.port = "Rfcomm0";
    // rfcomm0 matches the name, but Bluetooth ports are filtered out before matching, so the
    // request ends in SerialNotFound.
    const auto port = choose({typed("rfcomm0", PortType::Bluetooth), typed("COM1", PortType::Pci)}, request);
    EXPECT_EQ(error_kind<Error::SerialNotFound>(port).port, "Rfcomm0");
}

TEST_F(Chooser, RememberedPortIsUsedWithoutPrompts) {
    config.connection.serial = "COM7";
    const auto port = choose({usb("COM3", 1, 2), typed("com7", PortType::Unknown)});
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->port_name, "com7");

    const auto gone = choose({usb("COM3", 1, 2)});
    // When the remembered port is missing, the chooser gives an error naming it instead of falling
    // back to prompts.
    EXPECT_EQ(error_kind<Error::SerialNotFound>(gone).port, "COM7");
    EXPECT_TRUE(prompt.questions().empty());
}

TEST_F(Chooser, NoUsablePortOrFailedListingIsNoSerial) {
    error_kind<Error::NoSerial>(choose({typed("COM1", PortType::Pci)}));
    // A failed listing also ends as NoSerial, not as a connection error carrying the IO failure.
    ListedPorts failing(common::unexpected(serial::Error::io(serial::IoKind::PermissionDenied, "denied")));
    error_kind<Error::NoSerial>(burnkit::get_serial_port_info({}, config, failing, prompt));
}

TEST_F(Chooser, SingleKnownBoardIsTakenWithoutAnyQuestion) {
    config.usb_device = {{0x0403, 0x6001}};
    // One port that is a common board (first) or a configured one (second) is returned unchanged
    // with no question asked.
    for (const DetectedPort& board : {usb("COM3", 0x1A86, 0x7523, "CH340"), usb("COM4", 0x0403, 0x6001)}) {
        const auto port = choose({board});
        ASSERT_TRUE(port.has_value());
        EXPECT_EQ(*port, board);
    }
    EXPECT_TRUE(prompt.questions().empty());
}

TEST_F(Chooser, SingleUnknownBoardIsOfferedAndCanBeRefusedOrCanceled) {
    prompt.script_confirm(false);
    // A refused confirmation gives SerialNotFound naming the offered port. An empty answer, as for
    // a closed prompt, gives Canceled instead. The question includes the product only when the
    // port has one.
    EXPECT_EQ(error_kind<Error::SerialNotFound>(choose({usb("COM5", 1, 2, "CP2102N")})).port, "COM5");
    prompt.script_confirm(std::optional<bool>());
    error_kind<Error::Canceled>(choose({usb("COM5", 1, 2)}));
    EXPECT_EQ(prompt.questions(),
              (std::vector<std::string>{"Use serial port 'COM5' - CP2102N?", "Use serial port 'COM5'?"}));
}

TEST_F(Chooser, SingleUntypedPortCountsAsNoBoardAndIsNeverRemembered) {
    prompt.script_confirm(true);
    const auto port = choose({typed("/dev/ttyS0", PortType::Unknown)});
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->port_name, "/dev/ttyS0");
    // Only the use question is asked: an untyped port has no USB ids, so the remember question
    // never follows.
    EXPECT_EQ(prompt.questions(), std::vector<std::string>{"Use serial port '/dev/ttyS0'?"});
}

TEST_F(Chooser, ManyPortsAreAnnouncedAndSelected) {
    prompt.script_select(std::optional<std::size_t>(2));
    testing::internal::CaptureStdout();
    // The PCI port is filtered out, leaving COM3, COM2 and COM9 in that order. That is why 3 ports
    // are announced and index 2 selects COM9.
    const auto port = choose({usb("COM3", 0x10C4, 0xEA60), typed("COM1", PortType::Pci),
                              typed("COM2", PortType::Unknown), usb("COM9", 0x1A86, 0x7523, "CH340")});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Detected 3 serial ports. Ports which match a known common dev board are highlighted.\n\n");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->port_name, "COM9");
    ASSERT_EQ(prompt.lists().size(), 1u);
    EXPECT_EQ(prompt.lists()[0].size(), 3u);
    EXPECT_TRUE(prompt.questions().empty());  // a known board is not offered for remembering

    prompt.script_select(std::optional<std::size_t>());
    testing::internal::CaptureStdout();
    error_kind<Error::Canceled>(choose({usb("COM3", 1, 2), usb("COM4", 3, 4)}));
    // The captured output is read only to end the capture, since the announcement text was already
    // checked above.
    testing::internal::GetCapturedStdout();
}

TEST_F(Chooser, RememberingAChosenBoardAppendsItToTheFile) {
    config.usb_device = {{0x0403, 0x6001}};
    // The same 0x0403:0x6001 entry is configured so the test can check that the new board is
    // appended after it.
    prompt.script_confirm(true);  // use it
    prompt.script_confirm(true);  // remember it
    const auto port = choose({usb("COM5", 0x303A, 0x1001, "USB JTAG")});
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(prompt.questions().back(), "Remember this serial port for future use?");
    // Remembering writes to the file but leaves the in-memory config as it was.
    EXPECT_EQ(config.usb_device, (std::vector<UsbDevice>{{0x0403, 0x6001}}));

    // Known from the next load on: no question at all.
    config = Config::load().value();
    EXPECT_EQ(config.usb_device, (std::vector<UsbDevice>{{0x0403, 0x6001}, {0x303A, 0x1001}}));
    EXPECT_TRUE(choose({usb("COM5", 0x303A, 0x1001)}).has_value());
    // used_up confirms that both scripted answers were consumed and that the third choose asked
    // nothing.
    EXPECT_TRUE(prompt.used_up());
}

TEST_F(Chooser, RememberingIsOfferedForASelectedUnknownBoardAndCanBeDeclined) {
    // Both a false answer and an empty answer to the remember question keep the selected port
    // without saving anything.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        prompt.script_select(std::optional<std::size_t>(0));
        prompt.script_confirm(answer);
        testing::internal::CaptureStdout();
        const auto port = choose({usb("COM3", 1, 2), usb("COM4", 3, 4)});
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(port.has_value());
        EXPECT_EQ(port->port_name, "COM3");
    }
    // Selection lists are not recorded as questions, so each round adds only its remember
    // question.
    EXPECT_EQ(prompt.questions().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(config.file_path));
}

TEST_F(Chooser, FailedSaveIsReportedAndTheChosenPortKept) {
    // A plain file placed where the config folder should go makes creating that folder fail when
    // saving.
    folder.write_file("xdg/burnkit", "a file where the folder belongs");
    prompt.script_confirm(true);
    prompt.script_confirm(true);
    testing::internal::CaptureStderr();
    const auto port = choose({usb("COM5", 1, 2)});
    // The save failure is only printed to stderr; the chooser still returns the port the user
    // accepted.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to save config Failed to create config directory\n");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->port_name, "COM5");
}

TEST_F(Chooser, ConsoleFailureAtAnyPromptIsAConnectionError) {
    const serial::IoError no_terminal{serial::IoKind::Unsupported, "not a terminal"};
    const auto expect_console_failure = [](const burnkit::Result<DetectedPort>& result) {
        const auto& failure = error_kind<Error::Connection>(result);
        // The prompt's IO error is wrapped as a serial error inside the connection error, as the
        // debug rendering shows.
        EXPECT_EQ(burnkit::debug_text(Error(failure.error)),
                  "Connection(Serial(Error { kind: Io(Unsupported), description: \"not a terminal\" }))");
    };

    prompt.script_confirm(common::unexpected(no_terminal));
    expect_console_failure(choose({usb("COM5", 1, 2)}));

    prompt.script_select(common::unexpected(no_terminal));
    testing::internal::CaptureStdout();
    expect_console_failure(choose({usb("COM3", 1, 2), usb("COM4", 3, 4)}));
    testing::internal::GetCapturedStdout();

    // At the remember question the chosen port is dropped.
    prompt.script_confirm(true);
    prompt.script_confirm(common::unexpected(no_terminal));
    expect_console_failure(choose({usb("COM5", 1, 2)}));

    // A NotFound IO kind maps to a connection error just like Unsupported.
    prompt.script_confirm(common::unexpected(serial::IoError{serial::IoKind::NotFound, "gone"}));
    error_kind<Error::Connection>(choose({usb("COM5", 1, 2)}));
    EXPECT_TRUE(prompt.used_up());
}

}  // namespace
