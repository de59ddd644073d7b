/*
 * Tests the flasher's connection sequence and operations against a simulated board: flash
 * detection across pin sets, baud changes, stub upload, labelled link failures and board
 * information output. Each test builds a SimBoard whose options (flash ids, registers, faults,
 * stub entry) shape the simulated chip's replies. It then connects and checks both the returned
 * Result and the commands the simulated chip recorded. Console output is captured around the call
 * that prints it, so warnings are compared as exact strings. Errors are unwrapped kind by kind, so
 * a test pins down both what failed and which command it was.
 */
#include "burnkit/flasher/flasher.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/fixtures/forwarding_port.h"
#include "tests/support/fixtures/synthetic_stub.h"
#include "tests/support/sim_chip/sim_board.h"

namespace {

using namespace burnkit;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;
using testing_support::SimBoard;
using testing_support::SimChipMode;
using testing_support::SimChipOptions;
using testing_support::SimFault;
using testing_support::SimFlashId;
using testing_support::SyntheticStub;

// Two pin sets detection can attach with; flash_ids maps each set to the id the flash answers
// with, and the second detection case shows OTHER_PINS being tried after the DEFAULT_PINS answer
// is not taken.
constexpr SpiAttachParams DEFAULT_PINS{0, 0, 0, 0, 0};
constexpr SpiAttachParams OTHER_PINS{6, 17, 8, 11, 16};

// Returns the link error when the error is of the Connection kind and null for every other kind,
// so callers can ASSERT_NE on it before looking inside.
const ConnectionError* link_error_of(const Error& error) {
    if (const auto* connection = std::get_if<Error::Connection>(&error.kind)) return &connection->error;
    return nullptr;
}

TEST(FlashDetection, PinSetsAndSizes) {
    struct Case {
        std::string name;
        std::vector<SimFlashId> ids;
        FlashSize size;
        SpiAttachParams pins;
        std::size_t attaches;
        std::string warning;
    };
    // Each case lists the ids the flash returns per pin set, then the size, pins, attach count and
    // stderr warning expected. The warning text shows the size id is the byte above the low 16
    // bits, so 0x001140EF yields SizeID 0x11, which detection does not recognise and replaces with
    // 4MB.
    const Case cases[] = {
        {"first set answers", {{DEFAULT_PINS, 0x001640EF}}, FlashSize::Flash4Mb, DEFAULT_PINS, 1, ""},
        {"second set answers",
         {{DEFAULT_PINS, 0x00FF11C8}, {OTHER_PINS, 0x001840EF}},
         FlashSize::Flash16Mb,
         OTHER_PINS,
         2,
         ""},
        {"unknown size id",
         {{DEFAULT_PINS, 0x001140EF}},
         FlashSize::Flash4Mb,
         DEFAULT_PINS,
         1,
         "Warning: could not detect flash size (FlashID=0x1140EF, SizeID=0x11), defaulting to 4MB\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBoard board(Chip::Esp32, [&](SimChipOptions& o) { o.flash_ids = c.ids; });
        // The size warning is written during connect, so stderr is captured before it and read
        // back before the success assertion can return early.
        CaptureStderr();
        auto flasher = board.connect();
        EXPECT_EQ(GetCapturedStderr(), c.warning);
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        EXPECT_EQ(flasher->flash_size(), c.size);
        EXPECT_EQ(flasher->spi_params(), c.pins);
        // The attach count shows how many pin sets were tried: 1 when the first answers, 2 when
        // detection moved on to the second.
        EXPECT_EQ(board.chip->commands(CommandType::SpiAttach).size(), c.attaches);
    }
}

TEST(FlashDetection, GivesTheSpiUserRegistersBackTheirValues) {
    struct Case {
        Chip chip;
        uint32_t user;
        uint32_t user2;
    };
    // Per chip, two register addresses are given values before connect and must read back
    // unchanged afterwards, so any change detection makes to them has to be undone.
    const Case cases[] = {
        {Chip::Esp32, 0x3FF4201C, 0x3FF42024},
        {Chip::Esp32s2, 0x3F402018, 0x3F402020},
        {Chip::Esp32c3, 0x60002018, 0x60002020},
        {Chip::Esp8266, 0x6000021C, 0x60000224},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", c.chip));
        SimBoard board(c.chip, [&](SimChipOptions& o) { o.registers = {{c.user, 0x80000064}, {c.user2, 0x70000003}}; });
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        EXPECT_EQ(board.chip->register_value(c.user), 0x80000064u);
        EXPECT_EQ(board.chip->register_value(c.user2), 0x70000003u);
    }
}

TEST(FlashDetection, Failures) {
    // With no flash ids no pin set gets an answer, and connect fails with the FlashConnect kind
    // rather than a link error.
    SimBoard silent_flash(Chip::Esp32, [&](SimChipOptions& o) { o.flash_ids = {}; });
    auto none = silent_flash.connect();
    ASSERT_FALSE(none);
    EXPECT_TRUE(std::holds_alternative<Error::FlashConnect>(none.error().kind)) << debug_text(none.error());

    // A SPI that never reports idle makes detection time out, and the timeout comes back as a link
    // error naming the FlashDetect command.
    SimBoard busy(Chip::Esp32c3, [&](SimChipOptions& o) { o.spi_busy_forever = true; });
    auto stuck = busy.connect();
    ASSERT_FALSE(stuck);
    const ConnectionError* link = link_error_of(stuck.error());
    ASSERT_NE(link, nullptr) << debug_text(stuck.error());
    const auto* timeout = std::get_if<ConnectionError::Timeout>(&link->kind);
    ASSERT_NE(timeout, nullptr) << debug_text(stuck.error());
    EXPECT_EQ(timeout->command.command, CommandType::FlashDetect);
}

TEST(FlashDetection, Esp8266EnablesTheFlashWithFlashBegin) {
    SimBoard board(Chip::Esp8266);
    auto flasher = board.connect();
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    // The ESP8266 path sends no SpiAttach at all, only a single FlashBegin whose third word is
    // checked below.
    EXPECT_EQ(board.chip->commands(CommandType::SpiAttach).size(), 0u);
    ASSERT_EQ(board.chip->commands(CommandType::FlashBegin).size(), 1u);
    EXPECT_EQ(board.chip->commands(CommandType::FlashBegin)[0].word(2), 0x400u);
}

TEST(ChangeBaud, OnlyAbove115200AndNotOnEsp8266) {
    struct Case {
        Chip chip;
        std::optional<uint32_t> speed;
        bool changes;
    };
    // A change is expected only for a requested speed above 115200 on a chip other than ESP8266;
    // no speed, exactly 115200, and ESP8266 at 380400 all leave the rate alone.
    const Case cases[] = {
        {Chip::Esp32, std::nullopt, false},
        {Chip::Esp32, 115200, false},
        {Chip::Esp8266, 380400, false},
        {Chip::Esp32, 380400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} at {}", c.chip, c.speed.value_or(0)));
        SimBoard board(c.chip);
        CaptureStdout();
        auto flasher = board.connect(c.speed);
        const std::string out = GetCapturedStdout();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        const auto changes = board.chip->commands(CommandType::ChangeBaud);
        // The warning goes to stdout exactly when a change is sent and never otherwise.
        EXPECT_EQ(out, c.changes ? "WARN setting baud rate higher than 115200 can cause issues.\n" : "");
        ASSERT_EQ(changes.size(), c.changes ? 1u : 0u);
        if (!c.changes) continue;
        EXPECT_EQ(changes[0].word(0), 380400u);
        // Without the stub the second word is 0; the stub test below sends the old rate there
        // instead.
        EXPECT_EQ(changes[0].word(1), 0u);
        EXPECT_EQ(board.chip->baud(), 380400u);
        // The link still talks at the new speed.
        ASSERT_TRUE(flasher->erase_region(0x1000, 0x2000));
        EXPECT_EQ(board.chip->commands(CommandType::EraseRegion).at(0).word(0), 0x1000u);
    }
}

// Refuses to drain while `failing` is set.
class DrainRefusingPort final : public testing_support::ForwardingPort {
public:
    // Keeps a reference to the caller's flag rather than a copy, so a test can connect with it
    // clear and flip it afterwards; the flag must outlive the port.
    DrainRefusingPort(std::unique_ptr<serial::Port> inner, const bool& failing)
        : ForwardingPort(std::move(inner)), failing_(failing) {}

    // Every other port call passes through ForwardingPort unchanged; only drain fails, with an
    // Other I/O error described as "gone".
    serial::Result<void> drain() override {
        if (failing_) return common::unexpected(serial::Error{serial::ErrorKind::Unknown, serial::IoKind::Other, "gone"});
        return ForwardingPort::drain();
    }

private:
    const bool& failing_;
};

TEST(SettleAfterRequest, DrainFailureIsAnIoFailureOfTheLink) {
    // Both operations are expected to drain the port after sending their request, so each must
    // surface the drain failure.
    const std::function<Result<void>(Flasher&)> operations[] = {
        [](Flasher& flasher) { return flasher.erase_region(0x1000, 0x1000); },
        [](Flasher& flasher) { return flasher.change_baud(230400); },
    };
    for (const auto& operation : operations) {
        SimBoard board(Chip::Esp32);
        bool failing = false;
        // The host end of the simulated link is opened directly so it can be wrapped in the
        // refusing port before Flasher::connect takes ownership of it.
        auto host = board.link->open(serial::LinkEnd::Host, "sim", 115200, serial::Timeout(0));
        ASSERT_TRUE(host);
        auto flasher = Flasher::connect(std::make_unique<DrainRefusingPort>(std::move(*host), failing), board.usb,
                                        std::nullopt, false, board.clock, {});
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        // Set only after connect succeeds, so the failure hits the operation and not the
        // connection sequence.
        failing = true;
        auto outcome = operation(*flasher);
        ASSERT_FALSE(outcome);
        const ConnectionError* link = link_error_of(outcome.error());
        ASSERT_NE(link, nullptr) << debug_text(outcome.error());
        const auto* port_failure = std::get_if<ConnectionError::Serial>(&link->kind);
        ASSERT_NE(port_failure, nullptr) << debug_text(outcome.error());
        // The drain's serial error reaches the caller inside a Serial link error with its kind and
        // description kept.
        EXPECT_EQ(serial::error_kind_text(port_failure->error), "Io(Other)");
        EXPECT_EQ(port_failure->error.description, "gone");
    }
}

class StubUpload : public testing::Test {
protected:
    // Address the synthetic stub is started at; boards are told to expect it through stub_entry.
    static constexpr uint32_t ENTRY = SyntheticStub::ENTRY;

    SyntheticStub stub;
    // The table holds a stub for ESP32 only, which is why the ESP32-C3 test finds none.
    StubTable stubs = stub.table({Chip::Esp32});
};

TEST_F(StubUpload, LoadsStartsAndTalksToTheStub) {
    SimBoard board(Chip::Esp32, [&](SimChipOptions& o) { o.stub_entry = ENTRY; });
    CaptureStdout();
    // The notice is printed by connect itself, before load_stub is called.
    auto flasher = board.connect(std::nullopt, true, stubs);
    EXPECT_EQ(GetCapturedStdout(), "Using flash stub\n");
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    EXPECT_TRUE(flasher->load_stub());
    EXPECT_EQ(board.chip->mode(), SimChipMode::Stub);
    EXPECT_EQ(board.chip->ram(SyntheticStub::TEXT_START, stub.text.size()), stub.text);
    EXPECT_EQ(board.chip->ram(SyntheticStub::DATA_START, stub.data.size()), stub.data);
    // Two MemBegin and two MemData commands go out, matching the two regions whose RAM contents
    // are checked above.
    const auto begins = board.chip->commands(CommandType::MemBegin);
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[0].word(1), 2u);  // a whole block announces one more than it sends
    EXPECT_EQ(board.chip->commands(CommandType::MemData).size(), 2u);
    // The chip must end up started at the stub's entry, as well as in stub mode.
    EXPECT_EQ(board.chip->started_entry(), ENTRY);

    // Writes now go through the stub's forms.
    const std::vector<uint8_t> image(5000, 0x33);
    ASSERT_TRUE(flasher->write_bin_to_flash(0x10000, image));
    EXPECT_EQ(board.chip->flash(0x10000, image.size()), image);
}

TEST_F(StubUpload, BaudChangeTellsTheStubTheSpeedItRunsAt) {
    SimBoard board(Chip::Esp32, [&](SimChipOptions& o) { o.stub_entry = ENTRY; });
    CaptureStdout();
    auto flasher = board.connect(460800, true, stubs);
    GetCapturedStdout();
    ASSERT_TRUE(flasher) << debug_text(flasher.error());
    const auto changes = board.chip->commands(CommandType::ChangeBaud);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].word(0), 460800u);
    // With the stub running, the second word carries 115200, the rate before the change, where the
    // ChangeBaud test without the stub sends 0.
    EXPECT_EQ(changes[0].word(1), 115200u);
    EXPECT_EQ(board.chip->baud(), 460800u);
}

TEST_F(StubUpload, GreetingMustBeExactlyOhai) {
    SimBoard board(Chip::Esp32, [&](SimChipOptions& o) {
        o.stub_entry = ENTRY;
        // A greeting differing only by one trailing character is still rejected as an invalid
        // handshake, so the match is exact.
        o.stub_greeting = "OHAI!";
    });
    CaptureStdout();
    auto flasher = board.connect(std::nullopt, true, stubs);
    GetCapturedStdout();
    ASSERT_FALSE(flasher);
    const ConnectionError* link = link_error_of(flasher.error());
    ASSERT_NE(link, nullptr) << debug_text(flasher.error());
    EXPECT_TRUE(std::holds_alternative<ConnectionError::InvalidStubHandshake>(link->kind));
}

TEST_F(StubUpload, StubMissingFromTheBuildIsAnErrorNamingTheChip) {
    SimBoard board(Chip::Esp32c3, [&](SimChipOptions& o) { o.stub_entry = ENTRY; });
    CaptureStdout();
    auto flasher = board.connect(std::nullopt, true, stubs);
    GetCapturedStdout();
    ASSERT_FALSE(flasher);
    EXPECT_EQ(display_text(flasher.error()), "This build carries no flasher stub for the ESP32-C3");
    // No MemBegin was sent, so the missing stub is caught before any upload starts.
    EXPECT_TRUE(board.chip->commands(CommandType::MemBegin).empty());
}

TEST(WriteBinToFlash, LinkFailuresAreLabelledByWhereTheyHappen) {
    struct Case {
        std::string name;
        SimFault fault;
        bool flashing;
    };
    // A timeout in a data block comes back as a plain Connection error, while one during begin or
    // complete is wrapped in the Flashing kind; the flashing flag picks which wrapper to unwrap.
    const Case cases[] = {
        {"during a data block",
         {.kind = SimFault::Kind::Silence, .command = CommandType::FlashDeflateData},
         false},
        // The first attach belongs to the flash detection of connect.
        {"during begin", {.kind = SimFault::Kind::Silence, .command = CommandType::SpiAttach, .nth = 2}, true},
        {"during complete", {.kind = SimFault::Kind::Silence, .command = CommandType::FlashDeflateEnd}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimBoard board(Chip::Esp32, [&](SimChipOptions& o) { o.faults = {c.fault}; });
        auto flasher = board.connect();
        ASSERT_TRUE(flasher) << debug_text(flasher.error());
        // 20000 bytes, so the write has data blocks between begin and end for the data-block fault
        // to hit.
        auto written = flasher->write_bin_to_flash(0, std::vector<uint8_t>(20000, 0x11));
        ASSERT_FALSE(written);
        const ConnectionError* error = nullptr;
        if (c.flashing) {
            const auto* flashing = std::get_if<Error::Flashing>(&written.error().kind);
            error = flashing ? &flashing->error : nullptr;
        } else {
            error = link_error_of(written.error());
        }
        ASSERT_NE(error, nullptr) << debug_text(written.error());
        const auto* timeout = std::get_if<ConnectionError::Timeout>(&error->kind);
        ASSERT_NE(timeout, nullptr) << debug_text(written.error());
        // The timeout names the very command that was silenced.
        EXPECT_EQ(timeout->command.command, c.fault.command);
    }
}

// What board_info prints for a chip with these register values.
std::string board_info_text(Chip chip, const std::map<uint32_t, uint32_t>& registers) {
    // A failure of either connect or board_info is returned as prefixed debug text, so the
    // comparison shows it instead of an empty string.
    SimBoard board(chip, [&](SimChipOptions& o) { o.registers = registers; });
    auto flasher = board.connect();
    if (!flasher) return "connect: " + debug_text(flasher.error());
    CaptureStdout();
    auto shown = flasher->board_info();
    const std::string out = GetCapturedStdout();
    return shown ? out : "board_info: " + debug_text(shown.error());
}

TEST(BoardInfo, ChipTypeLineNamesTheRevisionWhereTheChipHasOne) {
    struct Case {
        Chip chip;
        std::map<uint32_t, uint32_t> registers;
        std::string line;
    };
    // Register values are chosen so each chip's revision reads as shown; an ESP32 with no
    // registers set reads revision 0, while the ESP32-S2 and ESP8266 lines carry no revision.
    const Case cases[] = {
        {Chip::Esp32, {{0x3FF5A00C, 1u << 15}, {0x3FF5A014, 1u << 20}, {0x3FF6607C, 1u << 31}},
         "Chip type:         ESP32 (revision 3)"},
        {Chip::Esp32, {}, "Chip type:         ESP32 (revision 0)"},
        {Chip::Esp32c3, {{0x60008850, 0x000C0000}}, "Chip type:         ESP32-C3 (revision 3)"},
        {Chip::Esp32s2, {}, "Chip type:         ESP32-S2"},
        {Chip::Esp8266, {}, "Chip type:         ESP8266"},
    };
    for (const Case& c : cases) {
        const std::string out = board_info_text(c.chip, c.registers);
        // Only the first line is compared; if there is no newline, find gives npos and substr
        // keeps the whole text, such as an error message.
        EXPECT_EQ(out.substr(0, out.find('\n')), c.line);
    }
}

TEST(BoardInfo, Esp32s3HasNoRevision) {
    // The MAC address is built from the two registers: the low 16 bits of the second give 12:34,
    // then the first gives 0a:0b:0c:0d from its top byte down.
    EXPECT_EQ(board_info_text(Chip::Esp32s3, {{0x60007044, 0x0A0B0C0D}, {0x60007048, 0x00001234}}),
              "Chip type:         ESP32-S3\n"
              "Crystal frequency: 40MHz\n"
              "Flash size:        4MB\n"
              "Features:          WiFi, BLE\n"
              "MAC address:       12:34:0a:0b:0c:0d\n");
}

}  // namespace
