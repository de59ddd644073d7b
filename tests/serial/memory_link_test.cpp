/*
 * Tests serial::MemoryLink, an in-memory serial connection with a host end and a device end. Also
 * tests MemoryBackend, which lists such links and opens them by port name. The fixture gives each
 * test a link on a FakeClock, so timeouts pass without real waiting. The cases cover baud-mismatch
 * garbling, DTR/RTS changes recorded with clock times, input handlers that answer on the writer's
 * thread, timeouts, closed ends, and a vanished link. WatchedClock checks, in real time, that
 * vanishing wakes a waiting reader.
 */
#include "serial/memory_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "tests/support/fixtures/fake_clock.h"

namespace {

using namespace std::chrono_literals;
using serial::LineChange;
using serial::LinkEnd;
using serial::Port;

// Views the text's bytes without copying, so the text must outlive the span.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string read_text(Port& port) {
    // One read of at most 256 bytes. An error is rendered as its kind in angle brackets, such as
    // <Io(TimedOut)>.
    std::string buffer(256, '\0');
    auto got = port.read(std::span(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
    if (!got) return "<" + serial::error_kind_text(got.error()) + ">";
    buffer.resize(*got);
    return buffer;
}

template <class T>
std::optional<serial::Error> error_of(const serial::Result<T>& result) {
    if (result) return std::nullopt;
    return result.error();
}

class MemoryLinkTest : public ::testing::Test {
protected:
    std::unique_ptr<Port> open(LinkEnd end, uint32_t baud = 115200) {
        // Names the port after its end and opens it with a zero timeout.
        return link_->open(end, end == LinkEnd::Host ? "host" : "device", baud, 0ms).value();
    }

    testing_support::FakeClock clock_;
    // The link shares the fixture's clock, so read timeouts run on fake time.
    std::shared_ptr<serial::MemoryLink> link_ = std::make_shared<serial::MemoryLink>(clock_);
};

TEST_F(MemoryLinkTest, BytesAtAnotherBaudRateArriveGarbled) {
    struct Case {
        uint32_t writer_baud;
        uint32_t reader_baud;
        std::string_view sent;
        std::size_t received_count;
    };
    // A reader 4 times faster (460800 / 115200) turns 5 characters into 20. One 8 times slower
    // turns 10 into 1. A single character still gives one at 12 times slower.
    for (auto [writer_baud, reader_baud, sent, received_count] : {
             Case{115200, 115200, "hello", 5},
             Case{115200, 460800, "hello", 20},     // a faster reader sees more characters
             Case{921600, 115200, "abcdefghij", 1},  // a slower one fewer
             Case{115200, 9600, "x", 1},             // and a glitch at least
         }) {
        SCOPED_TRACE(testing::Message() << writer_baud << " -> " << reader_baud);
        auto host = open(LinkEnd::Host, writer_baud);
        auto device = open(LinkEnd::Device, reader_baud);
        ASSERT_TRUE(host->write_all(bytes_of(sent)));
        std::string received = read_text(*device);
        EXPECT_EQ(received.size(), received_count);
        if (writer_baud == reader_baud) {
            EXPECT_EQ(received, sent);
        } else {
            // Garbled output must not contain the message, yet sending the same text again must
            // give the same bytes.
            EXPECT_EQ(received.find(sent), std::string::npos) << "the message came through";
            ASSERT_TRUE(host->write_all(bytes_of(sent)));
            EXPECT_EQ(read_text(*device), received) << "garbling is not deterministic";
        }
    }
}

TEST_F(MemoryLinkTest, LineChangesAreRecordedWithTheClockTimeAndReportedToTheOtherSide) {
    std::vector<LineChange> seen_by_device;
    int seen_by_host = 0;
    // Each handler is registered for the end that is told about the other end's changes. The
    // host's own changes reach the device handler but never the host handler.
    link_->on_line_change(LinkEnd::Device, [&](const LineChange& change) { seen_by_device.push_back(change); });
    link_->on_line_change(LinkEnd::Host, [&](const LineChange&) { ++seen_by_host; });
    auto host = open(LinkEnd::Host);
    auto start = clock_.now();
    ASSERT_TRUE(host->set_dtr(false));
    // Advancing the fake clock between the two changes stamps the second one 100 ms later.
    clock_.advance(100ms);
    ASSERT_TRUE(host->set_rts(true));

    auto changes = link_->line_changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].end, LinkEnd::Host);
    EXPECT_EQ(changes[0].line, LineChange::Line::Dtr);
    EXPECT_FALSE(changes[0].level);
    EXPECT_EQ(changes[0].at, start);
    EXPECT_EQ(changes[1].line, LineChange::Line::Rts);
    EXPECT_TRUE(changes[1].level);
    EXPECT_EQ(changes[1].at, start + 100ms);
    ASSERT_EQ(seen_by_device.size(), 2u);
    EXPECT_EQ(seen_by_device[1].at, start + 100ms);
    EXPECT_EQ(seen_by_host, 0);
}

TEST_F(MemoryLinkTest, InputHandlerCanAnswerFromTheWritersThread) {
    auto host = open(LinkEnd::Host);
    auto device = open(LinkEnd::Device);
    // The handler runs inside host->write_all on the writer's thread, so the reply is queued
    // before write_all returns and the host can read it at once.
    link_->on_input(LinkEnd::Device, [&] {
        std::string request = read_text(*device);
        ASSERT_TRUE(device->write_all(bytes_of("ack:" + request)));
    });
    ASSERT_TRUE(host->write_all(bytes_of("ping")));
    EXPECT_EQ(read_text(*host), "ack:ping");
}

TEST_F(MemoryLinkTest, ReadWaitsTheTimeOutOnTheLinksClock) {
    auto host = open(LinkEnd::Host);
    ASSERT_TRUE(host->set_timeout(3s));
    auto start = clock_.now();
    // Nothing arrives, so the read waits the full 3 s of fake time, and the clock's advance shows
    // it did.
    EXPECT_EQ(read_text(*host), "<Io(TimedOut)>");
    EXPECT_EQ(clock_.now() - start, 3s);
}

TEST_F(MemoryLinkTest, BytesSentToAClosedEndAreLost) {
    auto host = open(LinkEnd::Host);
    // Written before the device end is open, so the bytes are dropped rather than queued for it.
    ASSERT_TRUE(host->write_all(bytes_of("lost")));
    auto device = open(LinkEnd::Device);
    EXPECT_EQ(read_text(*device), "<Io(TimedOut)>");
    EXPECT_TRUE(link_->is_open(LinkEnd::Device));
    // Destroying the port object closes its end of the link.
    device.reset();
    EXPECT_FALSE(link_->is_open(LinkEnd::Device));
}

TEST_F(MemoryLinkTest, EveryOperationFailsAfterThePortVanished) {
    auto host = open(LinkEnd::Host);
    auto device = open(LinkEnd::Device);
    link_->vanish();
    uint8_t buffer[4];
    // Every operation, opening a new port included, must fail with NoDevice once the link has
    // vanished.
    const std::vector<std::pair<const char*, std::function<std::optional<serial::Error>()>>> operations = {
        {"read", [&] { return error_of(host->read(buffer)); }},
        {"write", [&] { return error_of(device->write(bytes_of("x"))); }},
        {"drain", [&] { return error_of(host->drain()); }},
        {"baud", [&] { return error_of(host->baud_rate()); }},
        {"set baud", [&] { return error_of(host->set_baud_rate(9600)); }},
        {"dtr", [&] { return error_of(host->set_dtr(true)); }},
        {"clear", [&] { return error_of(host->clear_input()); }},
        {"open", [&] { return error_of(link_->open(LinkEnd::Host, "again", 115200, 0ms)); }},
    };
    for (const auto& [name, operation] : operations) {
        auto error = operation();
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->kind, serial::ErrorKind::NoDevice) << name;
    }
}

// The machine's clock, which tells when a reader has begun to wait and whether a wait ended by a
// wake-up; a wait lasts at most a few seconds, so a missing wake-up shows as a failure, not a hang.
class WatchedClock final : public common::Clock {
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }
    void sleep(Duration duration) override { std::this_thread::sleep_for(duration); }
    void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, Duration duration) override {
        // The waiter holds the link's lock until the wait below gives it up, so whoever is told
        // now can act on the link only once the waiter is really waiting.
        if (!told_) {
            // Only the first wait fulfils the promise; calling set_value a second time on a
            // std::promise throws.
            told_ = true;
            waiting_.set_value();
        }
        // wait_for reports no_timeout when notified, so woken_ records whether the last wait ended
        // by a wake-up. It is atomic because the reader thread writes it and the test thread reads
        // it.
        woken_ = cv.wait_for(lock, std::min(duration, Duration(5s))) == std::cv_status::no_timeout;
    }

    std::future<void> waiting() { return waiting_.get_future(); }
    bool woken() const { return woken_; }

private:
    std::promise<void> waiting_;
    bool told_ = false;
    std::atomic<bool> woken_ = false;
};

TEST(MemoryLink, VanishingWakesAWaitingReader) {
    WatchedClock clock;
    auto waiting = clock.waiting();
    auto link = std::make_shared<serial::MemoryLink>(clock);
    // The 60 s read timeout is on the real clock, so the reader stays in its wait until something
    // wakes it.
    auto host = link->open(LinkEnd::Host, "host", 115200, 60s).value();
    std::string got;
    std::thread reader([&] { got = read_text(*host); });
    // Vanishing happens only after the reader is inside the wait, so the test checks the wake-up
    // rather than a check made before waiting.
    waiting.wait();
    link->vanish();
    reader.join();
    EXPECT_EQ(got, "<NoDevice>");
    EXPECT_TRUE(clock.woken()) << "the reader waited out its time instead of being woken";
}

TEST(MemoryBackend, ListsThePortsStillThereAndOpensTheirHostEnd) {
    serial::MemoryBackend backend;
    auto usb = std::make_shared<serial::MemoryLink>();
    auto gone = std::make_shared<serial::MemoryLink>();
    // The USB info fields must come back unchanged from list_ports.
    serial::DetectedPort usb_port{"/dev/ttyUSB0", serial::PortType::Usb, {0x10c4, 0xea60, "0001", "Silicon Labs", "CP2102"}};
    backend.add_port(usb_port, usb);
    backend.add_port({"/dev/ttyS0", serial::PortType::Unknown, {}}, gone);
    // A vanished link drops out of the list, so only usb_port is expected.
    gone->vanish();

    auto listed = backend.list_ports();
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, std::vector{usb_port});

    // Opening by name connects the host end only; the device end stays closed.
    auto port = backend.open("/dev/ttyUSB0", 115200, 0ms);
    ASSERT_TRUE(port);
    EXPECT_EQ((*port)->name(), "/dev/ttyUSB0");
    EXPECT_TRUE(usb->is_open(LinkEnd::Host));
    EXPECT_FALSE(usb->is_open(LinkEnd::Device));
}

}  // namespace
