/*
 * Drives ConnUsbAdapter against the in-memory link of MemoryLinkTest, with the test playing the
 * device end and time kept by a FakeClock. The tests cover which connection kinds can be created
 * and how read_line cuts and bounds lines. They also cover how writes and send_and_read behave on
 * closed or vanished ports, and the staleness check and reconnect counting that lead to giving up.
 * LogCapture adds a sink to the adapter's log target, so records can be compared as text.
 */
#include "tavrindevice/device/conn_usb_adapter.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tavrindevice/memory_link_fixture.h"

namespace {

using namespace std::chrono_literals;
using tavrincomm::DevConnType;
using tavrincomm::UsbSP;
using tavrindevice::ConnAdapter;
using tavrindevice::ConnCreateError;
using tavrindevice::ConnUsbAdapter;
using tavrindevice::DeviceInfo;
using namespace link_testing;

// Info records of the link's log target, as "level|text" lines.
class LogCapture {
public:
    // Takes the logger registered under the adapter's log target, registering a new one if none
    // exists yet. It then adds a single-threaded sink that writes level|message lines into text_.
    LogCapture() {
        logger_ = spdlog::get(tavrindevice::CONN_USB_ADAPTER_LOG_TARGET);
        if (!logger_) {
            logger_ = std::make_shared<spdlog::logger>(tavrindevice::CONN_USB_ADAPTER_LOG_TARGET);
            spdlog::register_logger(logger_);
        }
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_st>(text_);
        sink->set_pattern("%l|%v");
        logger_->sinks().push_back(sink);
    }
    // Clears every sink of the logger, not only the one added here, so no sink refers to text_
    // once it is destroyed.
    ~LogCapture() { logger_->sinks().clear(); }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::shared_ptr<spdlog::logger> logger_;
};

class ConnUsbAdapterTest : public link_testing::MemoryLinkTest {
protected:
    // Each test gets its own LogCapture, so log.text() holds only that test's records.
    LogCapture log;
};

TEST_F(ConnUsbAdapterTest, OnlyUsbSerialPortsHaveACreator) {
    for (const DevConnType& conn_type :
         {DevConnType{tavrincomm::UsbHID{PORT_NAME, {}}}, DevConnType{tavrincomm::WiFiSTA{"lab"}},
          DevConnType{tavrincomm::WiFiAP{""}}, DevConnType{tavrincomm::Unknown{}}}) {
        // record_of supplies a scan record, so only the connection kind decides the outcome.
        auto created = ConnUsbAdapter::create(backend, clock, conn_type, record_of(conn_type));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind, ConnCreateError::Kind::NoCreator);
        EXPECT_EQ(created.error().message, "\xE6\x97\xA0\xE5\x8C\xB9\xE9\x85\x8D\xE7\xB1\xBB\xE5\x9E\x8B\xE7\x9A\x84"
                                           "\xE8\xAE\xBE\xE5\xA4\x87\xE8\xBF\x9E\xE6\x8E\xA5\xE5\x88\x9B\xE5\xBB\xBA"
                                           "\xE5\x99\xA8\xEF\xBC\x81");
    }
    // No creator means no port was opened for any of the four kinds.
    EXPECT_EQ(backend.opens, 0);
}

TEST_F(ConnUsbAdapterTest, APortThatCannotBeOpenedCarriesTheLibraryText) {
    auto created = ConnUsbAdapter::create(backend, clock, UsbSP{"/dev/ttyUSB9", {}}, std::nullopt);
    ASSERT_FALSE(created);
    // /dev/ttyUSB9 is never added to the memory backend, so opening it fails. The expected text is
    // a fixed prefix followed by the description the backend itself gives for the same open.
    const std::string description = backend.inner.open("/dev/ttyUSB9", 115200, 100ms).error().description;
    EXPECT_EQ(created.error().kind, ConnCreateError::Kind::OpenFailed);
    // "设备连接创建失败：" with the full-width colon.
    EXPECT_EQ(created.error().message, "\xE8\xAE\xBE\xE5\xA4\x87\xE8\xBF\x9E\xE6\x8E\xA5\xE5\x88\x9B\xE5\xBB\xBA"
                                       "\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x9A" + description);
}

TEST_F(ConnUsbAdapterTest, ReadTimeOutFollowsTheAdapterIds) {
    struct Case {
        uint16_t vid, pid;
        common::Clock::Duration waited;
    };
    for (const Case& c : {Case{0x1A86, 0x7523, 25ms}, Case{0x0483, 0x5740, 60ms}, Case{0x1A86, 0x7522, 60ms},
                          Case{0x0000, 0x0000, 60ms}}) {
        // Without a scan record, only the port's USB ids matter. With nothing sent, read_line
        // fails after waiting its read timeout on the fake clock: 25 ms for 1A86:7523 and 60 ms
        // for every other pair tried.
        auto adapter = create(std::nullopt, usb_port(c.vid, c.pid));
        const auto before = clock.now();
        EXPECT_FALSE(adapter->read_line());
        EXPECT_EQ(clock.now() - before, c.waited) << std::hex << c.vid << ":" << c.pid;
    }
}

TEST_F(ConnUsbAdapterTest, ReadLineCutsOneLinePerCallWithPairedTerminators) {
    struct Case {
        std::string received;
        std::vector<std::string> lines;
    };
    // A line ends at the first CR or LF, and a CR or LF directly after it joins it as a second
    // terminator byte; a third goes to the next line. So A LF CR LF B LF gives A LF CR, then LF,
    // then B LF, and a terminator at the very end of the data still ends its line.
    for (const Case& c : {Case{"A\r\n", {"A\r\n"}}, Case{"A\r\n\r\nB\n", {"A\r\n", "\r\n", "B\n"}},
                          Case{"A\n\rB\r\rC\n\nD\r", {"A\n\r", "B\r\r", "C\n\n", "D\r"}},
                          Case{"A\n\r\nB\n", {"A\n\r", "\n", "B\n"}}, Case{"\n", {"\n"}}}) {
        auto adapter = create();
        device_sends(c.received);
        for (const std::string& line : c.lines) {
            auto got = adapter->read_line();
            ASSERT_TRUE(got) << c.received;
            EXPECT_EQ(text_of(*got), line);
        }
        // Once every line has been taken, a further call finds nothing.
        EXPECT_FALSE(adapter->read_line());
    }
}

TEST_F(ConnUsbAdapterTest, PartialLineStaysBufferedForTheNextCall) {
    auto adapter = create();
    device_sends("X");
    auto got = adapter->read_line();
    ASSERT_FALSE(got);
    // An unterminated read is an error with a fixed text, not an empty line.
    EXPECT_EQ(got.error(), serial::other_io_error("\xE8\xAF\xBB\xE5\x8F\x96\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x81"));
    EXPECT_FALSE(adapter->read_line());  // a read of nothing keeps X
    device_sends("Y\r\n");
    EXPECT_EQ(text_of(adapter->read_line().value()), "XY\r\n");
}

TEST_F(ConnUsbAdapterTest, OneReadTakesAtMost255Bytes) {
    auto adapter = create();
    // The first call reads only the 255 a's and finds no line end. The second reads the rest and
    // returns the long line. The third returns B from what is already buffered.
    device_sends(std::string(255, 'a') + "\nB\n");
    EXPECT_FALSE(adapter->read_line());
    EXPECT_EQ(text_of(adapter->read_line().value()), std::string(255, 'a') + "\n");
    EXPECT_EQ(text_of(adapter->read_line().value()), "B\n");
}

TEST_F(ConnUsbAdapterTest, TenMegabytesWithoutALineEndAreDroppedAsNoise) {
    auto adapter = create();
    const std::string megabyte(1 << 20, 'x');
    for (int sent = 0; sent < 10; ++sent) {
        device_sends(megabyte);
        // Each megabyte is read 255 bytes per call, so every call in this loop finds no line.
        for (std::size_t read = 0; read < megabyte.size(); read += 255) ASSERT_FALSE(adapter->read_line());
    }
    // The leading x LF ends the over-long noise line and is dropped with it, so the first line
    // returned is OK.
    device_sends("x\nOK\r\n");
    auto got = adapter->read_line();
    ASSERT_TRUE(got);
    // At most the first bytes, so that a failure does not print megabytes.
    EXPECT_EQ(text_of(*got).substr(0, 16), "OK\r\n");
}

// A device in a boot loop prints numbered lines without pause while the caller takes one line per
// call; the device keeps 512 bytes waiting in the port beyond what the link has read.
TEST_F(ConnUsbAdapterTest, AFloodOfShortLinesHoldsAtMostOneLineLimitPlusOneRead) {
    const std::string reply = "SN:AA-S123-1-2-3\r\n";
    for (const auto& [size, end] : {std::pair<std::size_t, std::string>{8, "\n"}, {40, "\r\n"}}) {
        SCOPED_TRACE(size);
        // Lines are numbered and padded with dots to size bytes, terminator included; size 8 and
        // number 12 give 12, five dots and LF.
        const auto line = [&](std::size_t number) {
            const std::string digits = std::to_string(number);
            return digits + std::string(size - end.size() - digits.size(), '.') + end;
        };
        auto adapter = create();
        const std::size_t read_before = backend.bytes_read;
        // Counts only the bytes read by this adapter's port, since the backend's counter is shared
        // across the loop's two rounds.
        const auto bytes_read = [&] { return backend.bytes_read - read_before; };
        std::size_t sent = 0;
        std::size_t taken = 0;
        for (int call = 0; call < 100000; ++call) {
            std::string burst;
            while (sent * size < bytes_read() + 512) burst += line(sent++);
            // Tops the device side up so that 512 bytes always wait beyond what the adapter has
            // read.
            device_sends(burst);
            if (auto got = adapter->read_line()) {
                ASSERT_EQ(text_of(*got), line(taken++));
            }
            // Bytes read but not yet returned as lines must stay within one line limit plus one
            // read, 4096 + 255, after every call.
            ASSERT_LE(bytes_read() - taken * size, 4096u + 255u) << "held after call " << call;
        }
        device_sends(reply);
        // After the flood, every line still buffered or waiting comes out in order before the
        // reply, so none was lost or reordered.
        while (taken < sent) {
            auto got = adapter->read_line();
            ASSERT_TRUE(got);
            ASSERT_EQ(text_of(*got), line(taken++));
        }
        auto got = adapter->read_line();
        ASSERT_TRUE(got);
        EXPECT_EQ(text_of(*got), reply);
    }
}

TEST_F(ConnUsbAdapterTest, SendAndReadWritesThenReadsOneLine) {
    auto adapter = create();
    // The device answers only once it has received exactly $SN LF, and adds an unterminated tail;
    // send_and_read returns just the first line.
    link->on_input(serial::LinkEnd::Device, [&] {
        if (device_received() == "$SN\n") device_sends("SN:AA-S123-1-2-3\r\nmore");
    });
    EXPECT_EQ(text_of(adapter->send_and_read(bytes_of("$SN\n"), 1s).value()), "SN:AA-S123-1-2-3\r\n");
}

TEST_F(ConnUsbAdapterTest, SendAndReadOnAClosedLinkWritesNothing) {
    auto adapter = create();
    // Closing an already closed adapter succeeds as well.
    EXPECT_TRUE(adapter->close().value());
    EXPECT_TRUE(adapter->close().value());
    auto got = adapter->send_and_read(bytes_of("$SN\n"), 1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), serial::other_io_error("\xE5\x86\x99\xE5\x85\xA5\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x81"));
    // On a closed link, write and write_all report 0 bytes rather than an error, and drain_port
    // still succeeds.
    EXPECT_EQ(adapter->write(bytes_of("x")).value(), 0u);
    EXPECT_EQ(adapter->write_all(bytes_of("x")).value(), 0u);
    EXPECT_TRUE(adapter->drain_port());
    EXPECT_EQ(device_received(), "");
}

TEST_F(ConnUsbAdapterTest, WriteErrorsBecomeZeroAndOnlyWriteLogsThem) {
    auto adapter = create();
    EXPECT_EQ(adapter->write_all(bytes_of("ab")).value(), 2u);
    EXPECT_EQ(adapter->write(bytes_of("cd")).value(), 2u);
    EXPECT_TRUE(adapter->drain_port());
    EXPECT_EQ(device_received(), "abcd");

    // After vanish, write_all reports 0 without logging. write reports 0 and logs one info record:
    // a fixed prefix, a colon and the port's error description, which the test takes from a write
    // on the device end.
    link->vanish();
    EXPECT_EQ(adapter->write_all(bytes_of("x")).value(), 0u);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(adapter->write(bytes_of("x")).value(), 0u);
    const std::string description = device->write(bytes_of("x")).error().description;
    EXPECT_EQ(log.text(), "info|\xE5\x86\x99\xE5\x85\xA5\xE5\xA4\xB1\xE8\xB4\xA5:" + description + "\n");
    EXPECT_FALSE(adapter->send_and_read(bytes_of("x"), 1s));
}

TEST_F(ConnUsbAdapterTest, ResetBuffersEmptiesReceivedBytesOnlyWhileOpen) {
    auto adapter = create();
    device_sends("A\r\nB\n");
    EXPECT_EQ(text_of(adapter->read_line().value()), "A\r\n");
    ASSERT_TRUE(adapter->close());
    // reset_buffers on a closed adapter changes nothing, so B stays buffered; on an open one it
    // empties the buffer.
    adapter->reset_buffers();
    EXPECT_EQ(text_of(adapter->read_line().value()), "B\n");

    auto open = create();
    device_sends("C\nD\n");
    EXPECT_EQ(text_of(open->read_line().value()), "C\n");
    open->reset_buffers();
    EXPECT_FALSE(open->read_line());
}

// "设备端[/dev/ttyUSB0]尝试重新连接(n)!"
std::string reconnect_record(int count) {
    // The message itself starts with INFO and two tabs; count is the attempt number.
    return "info|INFO\t\t\xE8\xAE\xBE\xE5\xA4\x87\xE7\xAB\xAF[" + PORT_NAME +
           "]\xE5\xB0\x9D\xE8\xAF\x95\xE9\x87\x8D\xE6\x96\xB0\xE8\xBF\x9E\xE6\x8E\xA5(" + std::to_string(count) + ")!\n";
}
// Logged after each failed reopen, as the later tests show.
const std::string GIVE_UP_RECORD = "info|INFO\t\t\xE8\xAE\xBE\xE5\xA4\x87\xE7\xAB\xAF[" + PORT_NAME +
                                  "]\xE5\xB0\x9D\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xA4\xB1\xE8\xB4\xA5!\n";
// The error reconnect returns whenever it does not end with an open port.
const serial::IoError RECONNECT_FAILED =
    serial::other_io_error("\xE5\xB0\x9D\xE8\xAF\x95\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xA4\xB1\xE8\xB4\xA5\xEF\xBC\x81");

TEST_F(ConnUsbAdapterTest, IdleLinkIsReopenedAtEveryCheckUntilTrafficRenewsIt) {
    auto adapter = create();
    EXPECT_TRUE(adapter->check_connection());
    clock.advance(4999ms);
    // Until 5000 ms pass without traffic, the link counts as live and nothing is reopened.
    EXPECT_TRUE(adapter->check_connection());
    EXPECT_EQ(backend.opens, 1);

    clock.advance(1ms);
    // At 5000 ms the check reopens the port and sleeps 1 s on the fake clock, yet still reports
    // false.
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_EQ(backend.opens, 2);
    EXPECT_TRUE(link->is_open(serial::LinkEnd::Host));
    EXPECT_EQ(clock.sleeps(), std::vector<common::Clock::Duration>{1s});

    EXPECT_FALSE(adapter->check_connection());  // still stale: reopened again, the count starts over
    EXPECT_EQ(backend.opens, 3);
    EXPECT_EQ(log.text(), reconnect_record(1) + reconnect_record(1));
    EXPECT_FALSE(adapter->gave_up());

    // A successful write renews the link, so the next check passes without reopening.
    EXPECT_EQ(adapter->write(bytes_of("x")).value(), 1u);
    EXPECT_TRUE(adapter->check_connection());
    EXPECT_TRUE(adapter->can_send());
    EXPECT_EQ(backend.opens, 3);
}

TEST_F(ConnUsbAdapterTest, ANonEmptyReadRenewsTheLink) {
    auto adapter = create();
    // Reading a partial line at 4 s renews the link although read_line fails, so at 8 s only 4 s
    // have passed since traffic.
    clock.advance(4s);
    device_sends("partial");
    EXPECT_FALSE(adapter->read_line());
    clock.advance(4s);
    EXPECT_TRUE(adapter->check_connection());
}

TEST_F(ConnUsbAdapterTest, FailedReopenGivesUpForGood) {
    auto adapter = create();
    // refuse makes every open fail, as for a port that has gone away.
    backend.refuse = true;
    clock.advance(5s);
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_TRUE(adapter->gave_up());
    EXPECT_FALSE(adapter->can_send());
    // One attempt record, then the give-up record; the host end stays closed.
    EXPECT_EQ(log.text(), reconnect_record(1) + GIVE_UP_RECORD);
    EXPECT_FALSE(link->is_open(serial::LinkEnd::Host));

    // Reconnecting stays set: no further attempt, even once the port is back.
    backend.refuse = false;
    const int opens = backend.opens;
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_EQ(backend.opens, opens);
    EXPECT_EQ(clock.sleeps().size(), 1u);
}

TEST_F(ConnUsbAdapterTest, FourthAttemptWithoutSuccessFailsAtOnce) {
    auto adapter = create();
    backend.refuse = true;
    // Each of these reconnect calls makes one open and one sleep. opens also counts the creating
    // open, hence 4.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        auto result = adapter->reconnect();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), RECONNECT_FAILED);
    }
    EXPECT_EQ(backend.opens, 4);
    EXPECT_EQ(clock.sleeps().size(), 3u);

    backend.refuse = false;
    // The fourth call fails without opening or sleeping, even with the port back.
    auto fourth = adapter->reconnect();
    ASSERT_FALSE(fourth);
    EXPECT_EQ(fourth.error(), RECONNECT_FAILED);
    EXPECT_EQ(backend.opens, 4);
    EXPECT_EQ(clock.sleeps().size(), 3u);
    EXPECT_TRUE(adapter->gave_up());
    EXPECT_EQ(log.text(), reconnect_record(1) + GIVE_UP_RECORD + reconnect_record(2) + GIVE_UP_RECORD +
                              reconnect_record(3) + GIVE_UP_RECORD);
}

TEST_F(ConnUsbAdapterTest, SuccessfulReopenResetsTheCountButNotGivenUp) {
    auto adapter = create();
    backend.refuse = true;
    ASSERT_FALSE(adapter->reconnect());
    ASSERT_FALSE(adapter->reconnect());
    backend.refuse = false;
    // The third attempt succeeds and resets the attempt count, so its log has no give-up record.
    // gave_up stays set.
    EXPECT_TRUE(adapter->reconnect().value());
    EXPECT_TRUE(adapter->gave_up());
    EXPECT_EQ(log.text(), reconnect_record(1) + GIVE_UP_RECORD + reconnect_record(2) + GIVE_UP_RECORD +
                              reconnect_record(3));
    EXPECT_TRUE(adapter->reconnect().value());  // the count starts over, so the reopen is tried
    EXPECT_EQ(backend.opens, 5);
    EXPECT_FALSE(adapter->check_connection());  // given up: never true again
}

TEST_F(ConnUsbAdapterTest, AReconnectedPortStartsWithAnEmptyReceiveBuffer) {
    auto adapter = create();
    // The partial line from before the reconnect must not prefix the first line read after it.
    device_sends("SN:AA-S1");
    EXPECT_FALSE(adapter->read_line());
    ASSERT_TRUE(adapter->reconnect().value());
    device_sends("FV:123\r\n");
    auto got = adapter->read_line();
    ASSERT_TRUE(got);
    EXPECT_EQ(text_of(*got), "FV:123\r\n");
}

TEST_F(ConnUsbAdapterTest, ClosedLinkReconnectsAtTheNextCheck) {
    auto adapter = create();
    ASSERT_TRUE(adapter->close());
    EXPECT_FALSE(link->is_open(serial::LinkEnd::Host));
    // The check on a closed link reopens it but still reports false; the next check passes.
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_TRUE(link->is_open(serial::LinkEnd::Host));
    EXPECT_TRUE(adapter->check_connection());
}

TEST_F(ConnUsbAdapterTest, LinkWithoutScanRecordRefusesToReconnect) {
    auto adapter = create(std::nullopt);
    clock.advance(5s);
    EXPECT_FALSE(adapter->check_connection());
    EXPECT_TRUE(adapter->gave_up());
    // Without a scan record, reconnect fails at once: no open beyond the creating one and no
    // sleep.
    auto result = adapter->reconnect();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), RECONNECT_FAILED);
    EXPECT_EQ(backend.opens, 1);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(ConnUsbAdapterTest, FlagsAndSendClock) {
    auto adapter = create();
    // can_send stays true after set_done until set_send_allowed(false). Nothing is sent, so
    // since_last_send counts from creation: 1500 ms advanced gives 1500 ms.
    EXPECT_TRUE(adapter->always_true());
    EXPECT_FALSE(adapter->is_done());
    adapter->set_done();
    EXPECT_TRUE(adapter->is_done());
    EXPECT_TRUE(adapter->can_send());
    adapter->set_send_allowed(false);
    EXPECT_FALSE(adapter->can_send());
    clock.advance(1500ms);
    EXPECT_EQ(adapter->since_last_send(), 1500ms);
}

}  // namespace
