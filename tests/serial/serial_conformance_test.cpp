// The same expectations for every serial backend, so that the in-memory port used by the other
// tests cannot drift from the real port on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>

#include "serial/memory_link.h"
#include "serial/qt_backend.h"
#include "tests/support/fixtures/pty.h"

namespace {

using namespace std::chrono_literals;
using serial::LineChange;
using serial::Port;
using serial::Timeout;

// Every port is opened at this rate; BaudRateReadsBackWhatWasSet expects to read it back right
// after open.
constexpr uint32_t OPEN_BAUD = 115200;

// A port to open through a backend, and the far end of its line, which the test plays.
class Line {
public:
    virtual ~Line() = default;
    virtual serial::Backend& backend() = 0;
    virtual std::string port_name() const = 0;
    virtual std::string missing_port_name() const = 0;
    virtual void send(std::string_view bytes) = 0;
    // What the port sent, waiting until `count` bytes came or a generous time passed.
    virtual std::string receive(std::size_t count) = 0;
    // Without modem lines, setting DTR or RTS fails with the library's own text.
    virtual bool has_modem_lines() const = 0;
    // DTR and RTS changes seen on the link, oldest first; a line without modem lines returns none.
    virtual std::vector<LineChange> line_changes() const = 0;
};

// Views the text's bytes without copying, so the span is valid only while the text lives.
std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

class MemoryLine final : public Line {
public:
    MemoryLine() {
        // Registers one USB port backed by link_; far_ is the link's Device end, which the test
        // plays.
        backend_.add_port({"/dev/ttyMEM0", serial::PortType::Usb, {0x303a, 0x1001, "sn", "maker", "board"}}, link_);
        far_ = link_->open(serial::LinkEnd::Device, "far", OPEN_BAUD, 1000ms).value();
    }
    serial::Backend& backend() override { return backend_; }
    std::string port_name() const override { return "/dev/ttyMEM0"; }
    std::string missing_port_name() const override { return "/dev/ttyMEM9"; }
    // ASSERT_TRUE in a void function only returns from send, so the test carries on and fails at
    // its next check.
    void send(std::string_view bytes) override { ASSERT_TRUE(far_->write_all(bytes_of(bytes))); }
    std::string receive(std::size_t count) override {
        std::string received;
        uint8_t chunk[256];
        while (received.size() < count) {
            // Each read asks for no more than is still missing, so no byte beyond `count` is
            // taken; a failed read, such as the 1000 ms time-out, ends the loop with a short
            // string.
            auto got = far_->read(std::span(chunk, std::min(sizeof chunk, count - received.size())));
            if (!got) break;
            received.append(reinterpret_cast<const char*>(chunk), *got);
        }
        return received;
    }
    bool has_modem_lines() const override { return true; }
    std::vector<LineChange> line_changes() const override { return link_->line_changes(); }

private:
    // Declared before backend_ and far_, so it is destroyed after both.
    std::shared_ptr<serial::MemoryLink> link_ = std::make_shared<serial::MemoryLink>();
    serial::MemoryBackend backend_;
    std::unique_ptr<Port> far_;
};

class PtyLine final : public Line {
public:
    serial::Backend& backend() override { return backend_; }
    std::string port_name() const override { return pty_.slave_path(); }
    // A path that no device is expected to have.
    std::string missing_port_name() const override { return "/dev/burnkit-no-such-port"; }
    void send(std::string_view bytes) override { pty_.write(bytes); }
    std::string receive(std::size_t count) override {
        auto got = pty_.read(count, 2000ms);
        return {got.begin(), got.end()};
    }
    // A pseudo-terminal has no modem lines, so set_dtr and set_rts are expected to fail there.
    bool has_modem_lines() const override { return false; }
    std::vector<LineChange> line_changes() const override { return {}; }

private:
    // Declared before backend_, so the pseudo-terminal outlives the backend and any port it
    // opened.
    testing_support::Pty pty_;
    serial::QtBackend backend_;
};

enum class LineKind { Memory, PseudoTerminal };

// The name is used in gtest's test names, so it must contain only letters and digits.
std::string line_kind_name(LineKind kind) { return kind == LineKind::Memory ? "Memory" : "QtOnPseudoTerminal"; }

// Lets gtest print the parameter by name instead of as raw bytes.
void PrintTo(LineKind kind, std::ostream* out) { *out << line_kind_name(kind); }

class SerialConformance : public ::testing::TestWithParam<LineKind> {
protected:
    // Each test gets a fresh line, so no bytes, locks or line changes leak between tests.
    void SetUp() override {
        if (GetParam() == LineKind::Memory) {
            line_ = std::make_unique<MemoryLine>();
        } else {
            line_ = std::make_unique<PtyLine>();
        }
    }

    // On failure it records a non-fatal failure and returns null, so the caller's
    // ASSERT_TRUE(port) ends the test.
    std::unique_ptr<Port> open_port(Timeout timeout = 1000ms) {
        auto opened = line_->backend().open(line_->port_name(), OPEN_BAUD, timeout);
        if (!opened) {
            ADD_FAILURE() << "open failed: " << serial::error_kind_text(opened.error()) << " "
                          << opened.error().description;
            return nullptr;
        }
        return std::move(opened).value();
    }

    // One read of up to `capacity` bytes; an error comes back as its kind text in angle brackets,
    // such as "<Io(TimedOut)>", so it compares like data.
    static std::string read_text(Port& port, std::size_t capacity) {
        std::string buffer(capacity, '\0');
        auto got = port.read(std::span(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size()));
        if (!got) return "<" + serial::error_kind_text(got.error()) + ">";
        buffer.resize(*got);
        return buffer;
    }

    // Reads until `count` bytes came, as a reader of a stream must.
    static std::string read_exactly(Port& port, std::size_t count) {
        std::string received;
        while (received.size() < count) {
            std::string part = read_text(port, count - received.size());
            // On an error, what came so far is returned with the error marker appended.
            if (part.starts_with('<')) return received + part;
            received += part;
        }
        return received;
    }

    std::unique_ptr<Line> line_;
};

template <class Operation>
std::chrono::milliseconds time_of(Operation operation) {
    auto start = std::chrono::steady_clock::now();
    operation();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST_P(SerialConformance, ReadReturnsWhatArrivedUpToTheBufferSize) {
    auto port = open_port();
    ASSERT_TRUE(port);
    line_->send("0123456789");
    // Ten bytes are pending, and a 4-byte buffer must get exactly the first four; the rest may
    // come in several reads, hence read_exactly.
    EXPECT_EQ(read_text(*port, 4), "0123");
    EXPECT_EQ(read_exactly(*port, 6), "456789");
}

TEST_P(SerialConformance, ReadTimesOutWhenNothingArrives) {
    auto port = open_port(30ms);
    ASSERT_TRUE(port);
    uint8_t buffer[8];
    // Result needs a value before the lambda assigns the real one.
    serial::Result<std::size_t> got = std::size_t{0};
    auto waited = time_of([&] { got = port->read(buffer); });
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().is_timeout()) << serial::error_kind_text(got.error());
    // The lower bound sits just under the 30 ms time-out.
    EXPECT_GE(waited, 25ms);
}

TEST_P(SerialConformance, ZeroTimeOutDoesNotWait) {
    auto port = open_port(5000ms);
    ASSERT_TRUE(port);
    // With a zero time-out, an empty read must fail as TimedOut at once, even though the port was
    // opened with 5000 ms.
    ASSERT_TRUE(port->set_timeout(0ms));
    EXPECT_EQ(port->timeout(), 0ms);
    std::string got;
    auto waited = time_of([&] { got = read_text(*port, 8); });
    EXPECT_EQ(got, "<Io(TimedOut)>");
    EXPECT_LT(waited, 1000ms);

    // Bytes already there are returned without waiting.
    ASSERT_TRUE(port->set_timeout(1000ms));
    line_->send("abc");
    // Reading under a 1000 ms time-out waits until "abc" has arrived, so the zero-time-out read
    // below finds "bc" already there.
    EXPECT_EQ(read_text(*port, 1), "a");
    ASSERT_TRUE(port->set_timeout(0ms));
    EXPECT_EQ(read_text(*port, 8), "bc");
}

TEST_P(SerialConformance, BaudRateReadsBackWhatWasSet) {
    auto port = open_port();
    ASSERT_TRUE(port);
    EXPECT_EQ(port->baud_rate().value_or(0), OPEN_BAUD);
    // The loop ends at 115200, so the check after the refused zero shows that a rejected rate
    // leaves the last good one in place.
    for (uint32_t baud : {9600u, 380400u, 921600u, 115200u}) {
        ASSERT_TRUE(port->set_baud_rate(baud)) << baud;
        EXPECT_EQ(port->baud_rate().value_or(0), baud);
    }
    auto zero = port->set_baud_rate(0);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind, serial::ErrorKind::InvalidInput);
    EXPECT_EQ(port->baud_rate().value_or(0), 115200u);
}

TEST_P(SerialConformance, ClearInputDropsPendingBytes) {
    auto port = open_port();
    ASSERT_TRUE(port);
    line_->send("old!");
    ASSERT_EQ(read_text(*port, 1), "o");  // the rest has surely arrived too
    // Drops the pending "ld!", so the next read must see only "new".
    ASSERT_TRUE(port->clear_input());
    line_->send("new");
    EXPECT_EQ(read_exactly(*port, 3), "new");
}

TEST_P(SerialConformance, WrittenBytesReachTheFarEnd) {
    auto port = open_port();
    ASSERT_TRUE(port);
    auto written = port->write(bytes_of("ping"));
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, 4u);
    std::string bulk(3000, '\0');
    // Multiplying by 7 (odd) makes every 256 bytes cover every byte value; for example, i = 37
    // gives 259, stored as 3.
    for (std::size_t i = 0; i < bulk.size(); ++i) bulk[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(port->write_all(bytes_of(bulk)));
    // Drains before reading the far end, so everything written is on the line.
    ASSERT_TRUE(port->drain());
    EXPECT_EQ(line_->receive(4 + bulk.size()), "ping" + bulk);
}

TEST_P(SerialConformance, ModemLineChanges) {
    auto port = open_port();
    ASSERT_TRUE(port);
    // Where modem lines are missing, the expected description is the system's own text for ENOTTY.
    const std::string no_modem_lines = std::error_code(ENOTTY, std::generic_category()).message();
    struct Case {
        LineChange::Line line;
        bool level;
    };
    // Each line is set high and then low, and each change must be the newest one recorded.
    for (auto [line, level] : {Case{LineChange::Line::Dtr, true}, Case{LineChange::Line::Rts, true},
                               Case{LineChange::Line::Dtr, false}, Case{LineChange::Line::Rts, false}}) {
        SCOPED_TRACE(testing::Message() << (line == LineChange::Line::Dtr ? "DTR " : "RTS ") << level);
        auto set = line == LineChange::Line::Dtr ? port->set_dtr(level) : port->set_rts(level);
        if (line_->has_modem_lines()) {
            ASSERT_TRUE(set);
            auto changes = line_->line_changes();
            ASSERT_FALSE(changes.empty());
            // The change must come from the Host end, the side the port under test opened.
            EXPECT_EQ(changes.back().end, serial::LinkEnd::Host);
            EXPECT_EQ(changes.back().line, line);
            EXPECT_EQ(changes.back().level, level);
        } else {
            ASSERT_FALSE(set);
            EXPECT_EQ(serial::error_kind_text(set.error()), "Io(Unsupported)");
            EXPECT_EQ(set.error().description, no_modem_lines);
        }
    }
}

TEST_P(SerialConformance, OpenIsExclusiveUntilClosed) {
    auto first = open_port();
    ASSERT_TRUE(first);
    // A second open while the first port is held must fail with the same kind and text on both
    // backends.
    auto second = line_->backend().open(line_->port_name(), OPEN_BAUD, 100ms);
    ASSERT_FALSE(second);
    EXPECT_EQ(serial::error_kind_text(second.error()), "Io(ResourceBusy)");
    EXPECT_EQ(second.error().description, "Port " + line_->port_name() + " is already in use");

    // Destroying the first port must free the name, so reopening works and its writes reach the
    // far end.
    first.reset();
    auto again = open_port();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->write_all(bytes_of("back")));
    EXPECT_EQ(line_->receive(4), "back");
}

TEST_P(SerialConformance, MissingPortIsNoDevice) {
    auto opened = line_->backend().open(line_->missing_port_name(), OPEN_BAUD, 100ms);
    ASSERT_FALSE(opened);
    // Only the kind is checked; the description may differ between backends.
    EXPECT_EQ(opened.error().kind, serial::ErrorKind::NoDevice);
}

// Runs every conformance test once per backend, with the instance suffixed Memory or
// QtOnPseudoTerminal.
INSTANTIATE_TEST_SUITE_P(Backends, SerialConformance, testing::Values(LineKind::Memory, LineKind::PseudoTerminal),
                         [](const testing::TestParamInfo<LineKind>& kind) { return line_kind_name(kind.param); });

}  // namespace
