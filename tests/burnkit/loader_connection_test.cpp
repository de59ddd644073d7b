/*
 * Tests the loader connection against scripted peers and a simulated chip, all running on a fake
 * clock. Each test builds a LoaderPeer or SimBoard and opens a LoaderConnection on its host end.
 * It then drives one call: begin, a reset, a command, a read or with_timeout. The check covers the
 * result's debug text together with what the peer recorded: requests, line changes, input events
 * or elapsed fake time. Scripts map each PeerRequest to the bytes the device sends back, and an
 * empty reply means silence.
 */
#include "burnkit/link/loader_connection.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "tests/support/fixtures/chattering_port.h"
#include "tests/support/fixtures/forwarding_port.h"
#include "tests/support/fixtures/hex_bytes.h"
#include "tests/support/sim_chip/loader_peer.h"
#include "tests/support/sim_chip/sim_chip.h"

namespace {

using namespace burnkit;
using namespace std::chrono_literals;
using serial::LineChange;
using testing_support::LoaderPeer;
using testing_support::PeerRequest;
using testing_support::response_frame;
using testing_support::slip_frame;

// Opcodes as raw bytes, to compare with PeerRequest::op and to build frames.
constexpr auto SYNC_OP = static_cast<uint8_t>(CommandType::Sync);
constexpr auto READ_REG_OP = static_cast<uint8_t>(CommandType::ReadReg);

// Joins byte vectors in the given order, so a reply stream of several frames can be built in one
// expression.
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Appends `times` copies of `part`; zero or a negative count gives an empty vector.
std::vector<uint8_t> repeat(const std::vector<uint8_t>& part, int times) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Standard output as the test sees it while the object lives.
class CapturedStdout {
public:
    // Swaps cout's buffer for the string stream's and keeps the old one for the destructor to put
    // back. text_ must stay declared before previous_, because this initializer uses text_ and
    // members are built in declaration order.
    CapturedStdout() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf(previous_); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

// Maps success to "<success>", so one string comparison covers both outcomes and shows the error
// when a success was expected.
template <class T>
std::string debug_of(const Result<T>& result) {
    return result ? "<success>" : debug_text(result.error());
}

TEST(TimeoutForSize, RatesPerMegabyteWithThreeSecondFloorAndFixedTimeouts) {
    struct Case {
        CommandType type;
        uint32_t size;
        std::chrono::milliseconds expected;
    };
    // Worked rates: Begin and EraseRegion take 30 s per 1,000,000 bytes, so 4194304 bytes gives
    // 125829 ms. Data takes 40 s per 1,000,000, so 4294967295 gives 171798691 ms, which shows the
    // largest size does not overflow. Sized results below 3 s are raised to 3 s: 1024 deflated
    // bytes give about 41 ms, which becomes 3 s. MemEnd, Sync and EraseFlash are fixed whatever
    // the size, and the rest get 3 s.
    const Case cases[] = {
        {CommandType::FlashDeflateBegin, 4194304, 125829ms},
        {CommandType::FlashBegin, 4194304, 125829ms},
        {CommandType::EraseRegion, 1000000, 30000ms},
        {CommandType::FlashDeflateData, 1024, 3s},
        {CommandType::FlashData, 1000000, 40000ms},
        {CommandType::FlashDeflateData, 4294967295u, 171798691ms},
        {CommandType::FlashBegin, 0, 3s},
        {CommandType::MemEnd, 1 << 20, 50ms},
        {CommandType::Sync, 0, 100ms},
        {CommandType::EraseFlash, 0, 120s},
        {CommandType::EraseFlash, 1 << 30, 120s},
        {CommandType::ReadReg, 1 << 30, 3s},
        {CommandType::ChangeBaud, 0, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << debug_name(c.type) << " " << c.size);
        EXPECT_EQ(timeout_for_size(c.type, c.size), c.expected);
    }
}

// A loader that answers a sync with its eight responses, from the n-th sync request on.
LoaderPeer::Script sync_from(int first_answered) {
    // `seen` counts only sync requests and persists across calls because the lambda is mutable.
    // The first `first_answered` syncs get no bytes and later syncs get eight sync frames; every
    // other request is left unanswered.
    return [first_answered, seen = 0](const PeerRequest& request) mutable -> std::vector<uint8_t> {
        if (request.op != SYNC_OP || seen++ < first_answered) return {};
        return repeat(response_frame(SYNC_OP, 0), 8);
    };
}

TEST(LoaderConnectionBegin, RetryLinesFollowTheFailedAttempts) {
    struct Case {
        int first_answered;
        std::string output;
    };
    // With five tries per attempt, ten unanswered syncs fail two attempts and the third connects.
    // Once a retry has happened, the success is followed by a blank line, while a first-try
    // success prints nothing.
    const Case cases[] = {
        {0, ""},
        {10,  // two attempts of five tries fail
         "Unable to connect, retrying with extra delay...\n"
         "Unable to connect, retrying with default delay...\n"
         "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_answered);
        LoaderPeer peer(sync_from(c.first_answered));
        auto link = peer.connect();
        // Captured only after connect, so the text holds just what begin prints.
        CapturedStdout out;
        EXPECT_EQ(debug_of(link.begin()), "<success>");
        EXPECT_EQ(out.text(), c.output);
        EXPECT_EQ(link.port().timeout(), 3s) << "the sync time-out stays set";
    }
}

// A peer without a script never answers, so every attempt runs out.
TEST(LoaderConnectionBegin, SilentLoaderFailsAfterSevenAttempts) {
    LoaderPeer peer;
    auto link = peer.connect();
    CapturedStdout out;
    const auto start = peer.clock().now();
    const auto begun = link.begin();
    ASSERT_FALSE(begun);
    EXPECT_EQ(display_text(begun.error()), "Error while connecting to device");
    EXPECT_EQ(diagnostic(begun.error()).code, "burnkit::connection_failed");
    EXPECT_EQ(debug_text(begun.error()), "Connection(ConnectionFailed)");
    // Six retry lines for seven attempts: none follows the last one, and the delay kind alternates
    // starting with extra.
    EXPECT_EQ(out.text(),
              "Unable to connect, retrying with extra delay...\n"
              "Unable to connect, retrying with default delay...\n"
              "Unable to connect, retrying with extra delay...\n"
              "Unable to connect, retrying with default delay...\n"
              "Unable to connect, retrying with extra delay...\n"
              "Unable to connect, retrying with default delay...\n");
    // 7 attempts × 5 sync tries each.
    EXPECT_EQ(peer.requests().size(), 35u);
    // Seven resets (four default, three extra) and 35 sync reads of 100 ms, all on the fake clock.
    const auto resets = 4 * (100ms + 50ms) + 3 * (100ms + 500ms);
    // 4 × 150 ms + 3 × 600 ms + 3500 ms = 5900 ms exactly.
    EXPECT_EQ(peer.clock().now() - start, resets + 35 * 100ms);
}

TEST(LoaderConnectionBegin, SyncTryNeedsSevenFurtherSyncAnswers) {
    struct Case {
        const char* name;
        std::vector<uint8_t> answer;
        bool connects;
    };
    // Status 1 marks a failure, and the fourth argument is the error byte.
    const Case cases[] = {
        {"eight sync answers", repeat(response_frame(SYNC_OP, 0), 8), true},
        {"only the first", response_frame(SYNC_OP, 0), false},
        {"one short of eight", repeat(response_frame(SYNC_OP, 0), 7), false},
        {"another opcode as the eighth",
         concat({repeat(response_frame(SYNC_OP, 0), 7), response_frame(READ_REG_OP, 0)}), false},
        {"a failure status as the eighth",
         concat({repeat(response_frame(SYNC_OP, 0), 7), response_frame(SYNC_OP, 0, 1, 5)}), false},
        {"another opcode among them",
         concat({repeat(response_frame(SYNC_OP, 0), 4), response_frame(READ_REG_OP, 0),
                 repeat(response_frame(SYNC_OP, 0), 3)}),
         false},
        {"a failure status among them",
         concat({repeat(response_frame(SYNC_OP, 0), 4), response_frame(SYNC_OP, 0, 1, 5),
                 repeat(response_frame(SYNC_OP, 0), 3)}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script returns the same reply to every request and captures `c` by reference, which
        // stays valid because the peer lives only within this iteration.
        LoaderPeer peer([&](const PeerRequest&) { return c.answer; });
        auto link = peer.connect();
        CapturedStdout out;
        EXPECT_EQ(link.begin().has_value(), c.connects);
        // A good attempt needs only the one sync request, since the eight answers come back to it;
        // any bad reply makes all 35 tries run.
        EXPECT_EQ(peer.requests().size(), c.connects ? 1u : 35u);
    }
}

// One expected line change at the host end, as an offset from the start of the call.
struct ExpectedChange {
    LineChange::Line line;
    bool level;
    std::chrono::milliseconds at;  // since the call
};

constexpr auto DTR = LineChange::Line::Dtr;
constexpr auto RTS = LineChange::Line::Rts;

// Compares the whole recorded change list in order, count first. ASSERT_EQ returns from this
// helper on a count mismatch, so the indexing below never runs past either list.
void expect_changes(LoaderPeer& peer, common::Clock::TimePoint start, const std::vector<ExpectedChange>& expected) {
    const auto changes = peer.link().line_changes();
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].end, serial::LinkEnd::Host);
        EXPECT_EQ(changes[i].line, expected[i].line);
        EXPECT_EQ(changes[i].level, expected[i].level);
        EXPECT_EQ(changes[i].at - start, expected[i].at);
    }
}

// A port description with only vendor and product ids set.
serial::UsbPortDescription usb(uint16_t vid, uint16_t pid) {
    serial::UsbPortDescription port;
    port.vid = vid;
    port.pid = pid;
    return port;
}

TEST(LoaderConnectionReset, IntoTheLoaderBySequenceOfThePort) {
    // Product 0x1001 selects this sequence. It moves the lines in 100 ms steps over 300 ms,
    // including two RTS-high changes at 200 ms.
    const std::vector<ExpectedChange> jtag = {
        {DTR, false, 0ms},   {RTS, false, 0ms},   {DTR, true, 100ms},  {RTS, false, 100ms},
        {RTS, true, 200ms},  {DTR, false, 200ms}, {RTS, true, 200ms},  {DTR, false, 300ms},
        {RTS, false, 300ms},
    };
    // Classic reset: DTR low with RTS high, then after 100 ms DTR high with RTS low, then DTR low
    // after `delay`. That is 150 ms in total by default and 600 ms with extra delay.
    auto classic = [](std::chrono::milliseconds delay) {
        return std::vector<ExpectedChange>{
            {DTR, false, 0ms}, {RTS, true, 0ms}, {DTR, true, 100ms}, {RTS, false, 100ms}, {DTR, false, 100ms + delay},
        };
    };
    struct Case {
        serial::UsbPortDescription port;
        bool extra_delay;
        std::vector<ExpectedChange> expected;
    };
    // Any other product id, or an empty description, gets the classic sequence, and only there
    // does extra_delay change the last step.
    const Case cases[] = {
        {usb(0x303A, 0x1001), false, jtag},
        {usb(0x1234, 0x1001), true, jtag},  // neither the vendor nor the delay matters
        {usb(0x10C4, 0xEA60), false, classic(50ms)},
        {{}, false, classic(50ms)},
        {{}, true, classic(500ms)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port.pid << " extra " << c.extra_delay);
        LoaderPeer peer;
        auto link = peer.connect(c.port);
        const auto start = peer.clock().now();
        ASSERT_TRUE(link.reset_to_flash(c.extra_delay));
        expect_changes(peer, start, c.expected);
    }
}

TEST(LoaderConnectionReset, AfterFlashBySequenceOfThePort) {
    struct Case {
        uint16_t pid;
        std::vector<ExpectedChange> expected;
    };
    // After flashing, nothing moves in the first 100 ms. Product 0x1001 then runs five changes up
    // to 300 ms; any other id gives one RTS pulse from 100 ms to 200 ms.
    const Case cases[] = {
        {0x1001,
         {{DTR, false, 100ms}, {RTS, true, 200ms}, {DTR, false, 200ms}, {RTS, true, 200ms}, {RTS, false, 300ms}}},
        {0x0000, {{RTS, true, 100ms}, {RTS, false, 200ms}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        LoaderPeer peer;
        auto link = peer.connect();
        const auto start = peer.clock().now();
        ASSERT_TRUE(reset_after_flash(link.port(), c.pid, peer.clock()));
        expect_changes(peer, start, c.expected);
    }
}

// Once the device end has vanished, both resets fail at their first line change, so no change is
// recorded at all.
TEST(LoaderConnectionReset, VanishedPortEndsTheSequence) {
    LoaderPeer peer;
    auto link = peer.connect();
    peer.link().vanish();
    EXPECT_EQ(debug_of(link.reset_to_flash(false)), "Connection(DeviceNotFound)");
    EXPECT_FALSE(reset_after_flash(link.port(), 0, peer.clock()));
    EXPECT_TRUE(peer.link().line_changes().empty());
}

TEST(LoaderConnectionCommand, OutcomeOfTheResponses) {
    const std::vector<uint8_t> stale = response_frame(SYNC_OP, 0xDEAD);
    const std::vector<uint8_t> answer = response_frame(READ_REG_OP, 0x12345678);
    struct Case {
        const char* name;
        std::vector<uint8_t> reply;
        std::string outcome;
    };
    // Stale frames carry the sync opcode: 99 of them are skipped, and the 100th fails the request
    // even though the answer follows. Error byte 0x07 maps to InvalidCrc and an unknown byte maps
    // to Other. The 12-byte frame adds two bytes that need escaping and still parses. An escape
    // followed by 0x01 is a framing error.
    const Case cases[] = {
        {"answer", answer, "0x12345678"},
        {"99 stale responses skipped", concat({repeat(stale, 99), answer}), "0x12345678"},
        {"100 stale responses", concat({repeat(stale, 100), answer}), "Connection(ConnectionFailed)"},
        {"silence", {}, "Connection(Timeout(TimedOutCommand { command: Some(ReadReg) }))"},
        {"failure status", response_frame(READ_REG_OP, 0, 1, 0x07),
         "RomError(RomError { command: ReadReg, kind: InvalidCrc })"},
        {"unknown error byte", response_frame(READ_REG_OP, 0, 1, 0x42),
         "RomError(RomError { command: ReadReg, kind: Other })"},
        {"status other than 1 is success", response_frame(READ_REG_OP, 7, 2, 0x07), "0x7"},
        {"12-byte frame", response_frame(READ_REG_OP, 0xCAFE, 0, 0, std::vector<uint8_t>{0xC0, 0xDB}), "0xcafe"},
        {"broken escape", {SLIP_END, 0x01, READ_REG_OP, SLIP_ESC, 0x01, SLIP_END}, "Connection(FramingError)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderPeer peer([&](const PeerRequest&) { return c.reply; });
        auto link = peer.connect();
        auto value = link.read_reg(0x40001000);
        // "{:#x}" prints lowercase hex with a 0x prefix, so 0xCAFE shows as "0xcafe".
        EXPECT_EQ(value ? fmt::format("{:#x}", *value) : debug_text(value.error()), c.outcome);
    }
}

// No script means no answer, and the time-out error carries the command's own type.
TEST(LoaderConnectionCommand, TimeoutNamesTheRequest) {
    LoaderPeer peer;
    auto link = peer.connect();
    const std::array<uint8_t, 4> block{1, 2, 3, 4};
    const auto sent = link.command(Command::FlashDeflateData{.data = block, .sequence = 0});
    EXPECT_EQ(debug_of(sent), "Connection(Timeout(TimedOutCommand { command: Some(FlashDeflateData) }))");
    ASSERT_FALSE(sent);
    // std::get throws if the error kind holds another alternative; the ASSERT above already
    // ensures there is an error.
    EXPECT_EQ(display_text(std::get<Error::Connection>(sent.error().kind).error),
              "Timeout while running FlashDeflateData command");
}

TEST(LoaderConnectionCommand, FailureStatusIsARomErrorWithItsCauses) {
    LoaderPeer peer([](const PeerRequest& request) { return response_frame(request.op, 0, 1, 0x07); });
    auto link = peer.connect();
    const auto begun = link.command(Command::FlashBegin{.size = 4096, .blocks = 1, .block_size = 4096});
    ASSERT_FALSE(begun);
    EXPECT_EQ(debug_text(begun.error()), "RomError(RomError { command: FlashBegin, kind: InvalidCrc })");
    EXPECT_EQ(display_text(begun.error()), "The bootloader returned an error");
    // The causes give the command first and then the text for error byte 0x07.
    EXPECT_EQ(cause_chain(cause(begun.error())),
              (std::vector<std::string>{"Error while running FlashBegin command", "Received message has invalid crc"}));
}

// The script answers every request with its own opcode and value 2, while the queued leftover
// frame carries value 1, so reading 2 shows the leftover was not taken as the answer.
TEST(LoaderConnectionCommand, RequestGoesOutInOneWriteAfterLeftoversAreDropped) {
    LoaderPeer peer([](const PeerRequest& request) { return response_frame(request.op, 2); });
    auto link = peer.connect();
    peer.send(response_frame(static_cast<uint8_t>(CommandType::MemData), 1));  // an answer nobody read
    // 2048 END bytes escape to 4096 bytes on the wire.
    const std::vector<uint8_t> block(2048, SLIP_END);  // every byte escaped: twice the size on the wire
    EXPECT_EQ(debug_of(link.command(Command::MemData{.data = block, .sequence = 3})), "<success>");
    EXPECT_EQ(link.command(Command::MemData{.data = block, .sequence = 3}).value_or(0), 2u);
    // Two input events for two commands: each request arrived in a single write.
    EXPECT_EQ(peer.input_events(), 2);
    ASSERT_EQ(peer.requests().size(), 2u);
    // The decoded request body is the block plus 16 further bytes.
    EXPECT_EQ(peer.requests()[0].data.size(), 16u + block.size());
}

// read(10) gets 6 bytes from the first frame, which is under the minimum, so it reads the whole
// second frame too. It returns all 14 bytes rather than cutting at 10.
TEST(LoaderConnectionRead, WholeFramesAreJoinedUpToTheMinimum) {
    LoaderPeer peer;
    auto link = peer.connect();
    const std::vector<uint8_t> six{1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> eight{7, 8, 9, 10, 11, 12, 13, 14};
    peer.send(concat({slip_frame(six), slip_frame(eight)}));
    EXPECT_EQ(link.read(10).value_or(std::vector<uint8_t>{}), concat({six, eight}));
}

TEST(LoaderConnectionRead, FailuresOutsideARequest) {
    struct Case {
        const char* name;
        std::vector<uint8_t> incoming;
        bool vanish;
        std::string outcome;
    };
    // Outside a command, the time-out names none. A frame opened but never closed times out, an
    // escape followed by 0x00 is a framing error, and a vanished port reports DeviceNotFound.
    const Case cases[] = {
        {"silence", {}, false, "Connection(Timeout(TimedOutCommand { command: None }))"},
        {"half a frame", {SLIP_END, 1, 2, 3}, false, "Connection(Timeout(TimedOutCommand { command: None }))"},
        {"broken escape", {SLIP_END, 1, SLIP_ESC, 0x00, SLIP_END}, false, "Connection(FramingError)"},
        {"vanished port", {}, true, "Connection(DeviceNotFound)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderPeer peer;
        auto link = peer.connect();
        peer.send(c.incoming);
        if (c.vanish) peer.link().vanish();
        EXPECT_EQ(debug_of(link.read_response()), c.outcome);
    }
}

// The most a talker sends; the byte counts below stay under it to show each call ended before the
// talk ran out.
constexpr std::size_t TALK_LIMIT = 1 << 18;

// Devices that never stop talking once the reset moved their lines.
struct Talker {
    const char* name;
    testing_support::Chatter chatter;
};

std::vector<Talker> talkers() {
    // The log line holds no END byte, so a reader never sees a frame boundary in it.
    const std::string log_line = "I (1203) app: sensor 3 reads 21.5 C\r\n";  // text never holds an END byte
    return {
        {"log text for ever", {{}, std::vector<uint8_t>(log_line.begin(), log_line.end()), TALK_LIMIT}},
        {"a frame without its END", {{SLIP_END, 0x01, SYNC_OP}, {0x55}, TALK_LIMIT}},
    };
}

// A loader link over a port of a silent peer on which the device talks as `chatter` once the lines move.
struct TalkingLink {
    // Members are built in declaration order, so peer and count exist before this initializer uses
    // them for `link`; moving `link` above them would break that.
    explicit TalkingLink(const testing_support::Chatter& chatter)
        : link(std::make_unique<testing_support::ChatteringPort>(peer.open_host(), peer.clock(), chatter, count), {},
               peer.clock()) {}

    LoaderPeer peer;
    std::shared_ptr<testing_support::ChatterCount> count = std::make_shared<testing_support::ChatterCount>();
    LoaderConnection link;
};

TEST(LoaderConnectionRead, TalkingDeviceEndsEachReadAtItsTimeoutWithoutHoldingItsBytes) {
    for (const Talker& talker : talkers()) {
        SCOPED_TRACE(talker.name);
        TalkingLink talking(talker.chatter);
        // The chatter starts only once the reset has moved the lines.
        ASSERT_TRUE(talking.link.reset_to_flash(false));

        // No loader answer is that long: the frame is refused before its bytes pile up.
        EXPECT_EQ(debug_of(talking.link.read_response()), "Connection(OverSizedPacket)");
        EXPECT_LT(talking.count->bytes, 1000u);
        // The rest of it is dropped up to an END that never comes, until the read's 3 s are over.
        const auto start = talking.peer.clock().now();
        EXPECT_EQ(debug_of(talking.link.read_response()), "Connection(Timeout(TimedOutCommand { command: None }))");
        const auto took = talking.peer.clock().now() - start;
        EXPECT_GE(took, 3s);
        // The second read ends within 1 ms after the 3 s time-out, even though bytes keep arriving
        // all along.
        EXPECT_LT(took, 3s + 1ms);
        EXPECT_LT(talking.count->bytes, TALK_LIMIT) << "the port vanished before the read gave up";
    }
}

TEST(LoaderConnectionBegin, TalkingDeviceFailsTheConnectInBoundedTime) {
    for (const Talker& talker : talkers()) {
        SCOPED_TRACE(talker.name);
        TalkingLink talking(talker.chatter);
        CapturedStdout out;
        const auto start = talking.peer.clock().now();
        EXPECT_EQ(debug_of(talking.link.begin()), "Connection(ConnectionFailed)");
        // Seven resets (four default, three extra) and 35 sync reads of at most 100 ms each.
        const auto resets = 4 * (100ms + 50ms) + 3 * (100ms + 500ms);
        EXPECT_LE(talking.peer.clock().now() - start, resets + 35 * 101ms);
        EXPECT_LT(talking.count->bytes, TALK_LIMIT) << "the port vanished before the connect gave up";
    }
}

TEST(LoaderConnectionCommand, AnswersToEarlierRequestsEndAtTheRequestsTimeout) {
    // Stale answers trickle in slowly, each well within the 3 s time-out of the register read.
    TalkingLink talking({{}, response_frame(SYNC_OP, 0), TALK_LIMIT});
    // At 300 baud each frame takes long on the wire, which stretches the trickle.
    ASSERT_TRUE(talking.link.port().set_baud_rate(300));
    ASSERT_TRUE(talking.link.reset_to_flash(false));
    const auto start = talking.peer.clock().now();
    EXPECT_EQ(debug_of(talking.link.read_reg(0x40001000)),
              "Connection(Timeout(TimedOutCommand { command: Some(ReadReg) }))");
    const auto took = talking.peer.clock().now() - start;
    EXPECT_GE(took, 3s);
    EXPECT_LT(took, 3s + 100ms);
}

// A port whose n-th time-out change fails.
class TimeoutFaultPort final : public testing_support::ForwardingPort {
public:
    TimeoutFaultPort(std::unique_ptr<serial::Port> inner, int failing_set)
        : ForwardingPort(std::move(inner)), failing_set_(failing_set) {}

    serial::Result<void> set_timeout(serial::Timeout timeout) override {
        if (++sets_ == failing_set_) return common::unexpected(serial::Error{serial::ErrorKind::Unknown, {}, "refused"});
        return ForwardingPort::set_timeout(timeout);
    }

private:
    int failing_set_;
    int sets_ = 0;
};

TEST(LoaderConnectionWithTimeout, SetsRunsAndRestoresAndAFailedChangeWins) {
    const std::string refused = R"(Connection(Serial(Error { kind: Unknown, description: "refused" })))";
    struct Case {
        const char* name;
        int failing_set;
        bool operation_fails;
        bool runs;
        std::string outcome;
    };
    // Set 1 is the change to 50 ms, and a refusal there means the operation never runs. Set 2 is
    // the restore, and its refusal replaces both a success and the operation's own failure.
    const Case cases[] = {
        {"success", 0, false, true, "7"},
        {"operation's failure", 0, true, true, "Connection(ConnectionFailed)"},
        {"set refused", 1, false, false, refused},
        {"restore refused after success", 2, false, true, refused},
        {"restore refused after failure", 2, true, true, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderPeer peer;
        LoaderConnection link(std::make_unique<TimeoutFaultPort>(peer.open_host(), c.failing_set), {}, peer.clock());
        bool ran = false;
        auto outcome = link.with_timeout(50ms, [&](LoaderConnection& inner) -> Result<int> {
            ran = true;
            EXPECT_EQ(inner.port().timeout(), 50ms);
            if (c.operation_fails) return common::unexpected(Error(ConnectionError(ConnectionError::ConnectionFailed{})));
            return 7;
        });
        EXPECT_EQ(ran, c.runs);
        EXPECT_EQ(outcome ? std::to_string(*outcome) : debug_text(outcome.error()), c.outcome);
        // Only when no change was refused can the restored 3 s be expected.
        if (c.failing_set == 0) {
            EXPECT_EQ(link.port().timeout(), 3s);
        }
    }
}

TEST(LoaderConnectionRegisters, WriteGoesOutWithFullMaskAndRestoresTheTimeout) {
    LoaderPeer peer([](const PeerRequest& request) { return response_frame(request.op, 0x55); });
    auto link = peer.connect();
    ASSERT_TRUE(link.write_reg(0x60000014, 0xAABBCCDD));
    ASSERT_EQ(peer.requests().size(), 1u);
    // Address, value and mask 0xFFFFFFFF follow in little-endian order, then four zero bytes.
    EXPECT_EQ(testing_support::hex_text(peer.requests()[0].data), "14 00 00 60 dd cc bb aa ff ff ff ff 00 00 00 00");
    EXPECT_EQ(link.port().timeout(), 3s);
}

using testing_support::SimChip;
using testing_support::SimChipMode;
using testing_support::SimChipOptions;
using testing_support::SimResetKind;
using testing_support::SimWiring;

// A simulated chip behind the device end, running its application until reset.
struct SimBoard {
    // Members are built in order clock, link, chip, so the link has its clock and the chip can be
    // attached in the body.
    explicit SimBoard(SimChipOptions options) : chip(std::make_shared<SimChip>(options)) { chip->attach(link); }

    LoaderConnection connect(uint16_t pid) {
        // value() throws if the host end fails to open. Every board port reports vendor 0x303A, so
        // only `pid` picks the reset sequence.
        return LoaderConnection(link->open(serial::LinkEnd::Host, "host", 115200, 3s).value(), usb(0x303A, pid), clock);
    }

    testing_support::FakeClock clock;
    std::shared_ptr<serial::MemoryLink> link = std::make_shared<serial::MemoryLink>(clock);
    std::shared_ptr<SimChip> chip;
};

TEST(LoaderConnectionWithSimChip, BeginResetsIntoTheLoaderAndSynchronises) {
    const std::string two_retries =
        "Unable to connect, retrying with extra delay...\n"
        "Unable to connect, retrying with default delay...\n"
        "\n";
    struct Case {
        const char* name;
        SimWiring wiring;
        uint16_t pid;
        uint32_t unanswered_syncs;
        std::string output;
        std::vector<SimResetKind> resets;
    };
    // The pid must match the wiring. Ten unanswered syncs cost two attempts, and every attempt is
    // a classic reset that takes effect because classic wiring never gets the extra-delay variant
    // wrong.
    const Case cases[] = {
        {"classic", SimWiring::Classic, 0xEA60, 0, "", {SimResetKind::ClassicToLoader}},
        {"USB-Serial-JTAG", SimWiring::UsbSerialJtag, 0x1001, 0, "", {SimResetKind::UsbJtagToLoader}},
        {"third attempt", SimWiring::Classic, 0xEA60, 10, two_retries,
         {SimResetKind::ClassicToLoader, SimResetKind::ClassicToLoader, SimResetKind::ClassicToLoader}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimChipOptions options;
        options.wiring = c.wiring;
        options.unanswered_syncs = c.unanswered_syncs;
        SimBoard board(options);
        auto link = board.connect(c.pid);
        CapturedStdout out;
        EXPECT_EQ(debug_of(link.begin()), "<success>");
        EXPECT_EQ(out.text(), c.output);
        EXPECT_EQ(board.chip->mode(), SimChipMode::Loader);
        std::vector<SimResetKind> kinds;
        for (const auto& reset : board.chip->resets()) {
            EXPECT_TRUE(reset.took_effect);
            kinds.push_back(reset.kind);
        }
        EXPECT_EQ(kinds, c.resets);
        // A register read works once the chip is in loader mode.
        EXPECT_EQ(link.read_reg(testing_support::SIM_MAGIC_REGISTER).value_or(0), 0x00F01D83u);
    }
}

// A chip wired for USB-Serial-JTAG ignores classic resets: all seven attempts reset it, and it
// stays in its application.
TEST(LoaderConnectionWithSimChip, ChipWiredForTheOtherSequenceNeverConnects) {
    SimChipOptions options;
    options.wiring = SimWiring::UsbSerialJtag;
    SimBoard board(options);
    auto link = board.connect(0xEA60);
    CapturedStdout out;
    EXPECT_EQ(debug_of(link.begin()), "Connection(ConnectionFailed)");
    EXPECT_EQ(board.chip->resets().size(), 7u);
    EXPECT_EQ(board.chip->mode(), SimChipMode::Application);
}

// Starting in loader mode, one reset of the wiring's kind must bring up the application.
TEST(LoaderConnectionWithSimChip, ResetAfterFlashStartsTheApplication) {
    for (auto [wiring, pid, kind] : {std::tuple{SimWiring::Classic, uint16_t{0}, SimResetKind::ClassicToApplication},
                                     std::tuple{SimWiring::UsbSerialJtag, uint16_t{0x1001},
                                                SimResetKind::UsbJtagToApplication}}) {
        SCOPED_TRACE(pid);
        SimChipOptions options;
        options.wiring = wiring;
        options.start_in_loader = true;
        SimBoard board(options);
        auto link = board.connect(pid);
        ASSERT_TRUE(reset_after_flash(link.port(), pid, board.clock));
        ASSERT_EQ(board.chip->resets().size(), 1u);
        EXPECT_EQ(board.chip->resets()[0].kind, kind);
        EXPECT_EQ(board.chip->mode(), SimChipMode::Application);
    }
}

TEST(LoaderConnectionWithSimChip, InjectedFaultsOnARequest) {
    using Fault = testing_support::SimFault;
    struct Case {
        const char* name;
        Fault fault;
        std::string outcome;
    };
    // Three stale responses are skipped, while 100 fail the request, just as with the scripted
    // peer.
    const Case cases[] = {
        {"silence", {.kind = Fault::Kind::Silence, .command = CommandType::ReadReg},
         "Connection(Timeout(TimedOutCommand { command: Some(ReadReg) }))"},
        {"error status", {.kind = Fault::Kind::ErrorStatus, .command = CommandType::ReadReg,
                          .error = testing_support::SimRomError::InvalidCrc},
         "RomError(RomError { command: ReadReg, kind: InvalidCrc })"},
        {"a few stale responses", {.kind = Fault::Kind::StaleResponses, .command = CommandType::ReadReg, .stale = 3},
         "0xf01d83"},
        {"100 stale responses", {.kind = Fault::Kind::StaleResponses, .command = CommandType::ReadReg, .stale = 100},
         "Connection(ConnectionFailed)"},
        {"broken frame", {.kind = Fault::Kind::BrokenFrame, .command = CommandType::ReadReg},
         "Connection(FramingError)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimChipOptions options;
        options.start_in_loader = true;
        options.faults = {c.fault};
        SimBoard board(options);
        auto link = board.connect(0);
        auto value = link.read_reg(testing_support::SIM_MAGIC_REGISTER);
        EXPECT_EQ(value ? fmt::format("{:#x}", *value) : debug_text(value.error()), c.outcome);
    }
}

}  // namespace
