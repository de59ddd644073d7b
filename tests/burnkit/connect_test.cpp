/*
 * Drives connect() against simulated boards listed by an in-memory serial backend, and checks what
 * it prints, which chip the flasher reports and how failures are wrapped. Each test builds a
 * SimBoard. The fixture's run() then registers the board's link under PORT, connects with a
 * default Config and a scripted prompt, and captures stdout around the call. In every case that
 * checks output, the text starts with the port name and a connecting line. A port of unknown type
 * adds a notice after that, while open and handshake failures show up only in the returned error.
 */
#include "burnkit/cli/connect.h"

#include <gtest/gtest.h>

#include "tests/support/fixtures/scripted_prompt.h"
#include "tests/support/sim_chip/sim_board.h"

namespace {

using namespace burnkit;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testing_support::SimBoard;
using testing_support::SimChipOptions;

constexpr const char* PORT = "/dev/ttyUSB0";

// A board listed by an in-memory backend under PORT.
class Connect : public testing::Test {
protected:
    // Registers this board's link and USB description under PORT with the given type, so the
    // backend lists exactly one port. Stdout is captured only around connect(), so out holds just
    // what connect() printed. The used_up() check runs on both success and failure paths.
    ReportResult<Flasher> run(SimBoard& board, serial::PortType type, std::string& out) {
        backend.add_port(serial::DetectedPort{PORT, type, board.usb}, board.link);
        ConnectRequest request;
        request.port = PORT;
        CaptureStdout();
        auto flasher = connect(request, Config{}, backend, prompt, board.clock);
        out = GetCapturedStdout();
        EXPECT_TRUE(prompt.used_up());
        return flasher;
    }

    // Starts empty in each test; run() adds the only port it lists.
    serial::MemoryBackend backend;
    testing_support::ScriptedPrompt prompt;
};

TEST_F(Connect, UsbPortHandsItsDescriptionToTheFlasher) {
    serial::UsbPortDescription usb_serial_jtag;
    usb_serial_jtag.vid = 0x303A;
    usb_serial_jtag.pid = USB_SERIAL_JTAG_PID;
    // The chip resets into its loader only through the USB-Serial-JTAG sequence.
    SimBoard board(
        Chip::Esp32c3, [](SimChipOptions& o) { o.wiring = testing_support::SimWiring::UsbSerialJtag; },
        usb_serial_jtag);
    std::string out;
    // The port is typed Usb and carries the board's USB description, so connect() gets the
    // descriptor it needs to pick the reset sequence this chip requires.
    auto flasher = run(board, serial::PortType::Usb, out);
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    EXPECT_EQ(flasher->chip(), Chip::Esp32c3);
    EXPECT_EQ(out, "Serial port: /dev/ttyUSB0\nConnecting...\n\n");
}

TEST_F(Connect, UntypedPortIsAnnounced) {
    SimBoard board(Chip::Esp32);
    std::string out;
    // Unknown type still connects, but adds one extra line after the usual two lines and the blank
    // line.
    auto flasher = run(board, serial::PortType::Unknown, out);
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    EXPECT_EQ(out,
              "Serial port: /dev/ttyUSB0\nConnecting...\n\n"
              "The matched serial port is not a USB port; its type is unknown\n");
}

TEST_F(Connect, OpenFailureComesWithThePortName) {
    SimBoard board(Chip::Esp32);
    // Opening the host end under another name first keeps the link busy, so connect()'s own open
    // of PORT fails before any handshake.
    auto taken = board.link->open(serial::LinkEnd::Host, "other", 115200, serial::Timeout(0));
    ASSERT_TRUE(taken);
    std::string out;
    auto flasher = run(board, serial::PortType::Usb, out);
    ASSERT_FALSE(flasher);
    EXPECT_EQ(out, "Serial port: /dev/ttyUSB0\nConnecting...\n\n");
    EXPECT_EQ(display_text(flasher.error()), "Failed to open serial port /dev/ttyUSB0");
    // The report unwraps in two layers: a ContextError that carries the port-name text, and inside
    // it an Error whose kind must be Connection.
    const auto* context = std::get_if<ContextError>(&flasher.error().error());
    ASSERT_NE(context, nullptr);
    const auto* error = std::get_if<Error>(&context->error);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(std::holds_alternative<Error::Connection>(error->kind)) << debug_text(*error);
}

TEST_F(Connect, FlasherFailureIsTheReport) {
    // A silent chip never answers, so the port opens but the handshake fails; the top text is then
    // the generic connecting error, not a port-level message.
    SimBoard board(Chip::Esp32, [](SimChipOptions& o) { o.silent = true; });
    std::string out;
    auto flasher = run(board, serial::PortType::Usb, out);
    ASSERT_FALSE(flasher);
    EXPECT_EQ(display_text(flasher.error()), "Error while connecting to device");
}

}  // namespace
