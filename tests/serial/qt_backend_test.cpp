/*
 * Tests the Qt serial backend against real pseudo-terminals: port listing, exclusive locking seen
 * from both sides, use from a thread with no event loop, and how a hang-up is reported. Each test
 * makes its own Pty, so every port path is fresh and no lock carries over between tests.
 * OtherHolder opens the same slave path on a separate descriptor, so locks and line settings can
 * be checked from outside the backend.
 */
#include "serial/qt_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/support/fixtures/pty.h"

namespace {

using namespace std::chrono_literals;

TEST(QtBackend, ListsPorts) {
    serial::QtBackend backend;
    auto ports = backend.list_ports();
    ASSERT_TRUE(ports);
    for (const auto& port : *ports) {
        EXPECT_TRUE(port.port_name.starts_with('/')) << port.port_name;
        if (port.type != serial::PortType::Usb) {
            // A port that is not USB must carry a default-constructed USB description, compared as
            // a whole.
            EXPECT_EQ(port.usb, serial::UsbPortDescription{});
        }
    }
}

// Another program (or another instance of this one) holding the port, through its own descriptor.
class OtherHolder {
public:
    explicit OtherHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~OtherHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // LOCK_NB makes this return false at once, instead of blocking, when another descriptor
    // already holds the exclusive lock.
    bool lock() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    speed_t speed() const {
        termios settings{};
        ::tcgetattr(fd_, &settings);
        // Reads the output speed through this holder's own descriptor, so a change the backend
        // made to the line would show here.
        return ::cfgetospeed(&settings);
    }

private:
    int fd_;
};

TEST(QtBackend, PortHeldByAnotherProgramIsRefusedWithoutTouchingIt) {
    testing_support::Pty pty;
    OtherHolder other(pty.slave_path());
    ASSERT_GE(other.fd(), 0);
    ASSERT_TRUE(other.lock());
    termios settings{};
    ASSERT_EQ(::tcgetattr(other.fd(), &settings), 0);
    ::cfsetspeed(&settings, B9600);
    ASSERT_EQ(::tcsetattr(other.fd(), TCSANOW, &settings), 0);

    serial::QtBackend backend;
    auto opened = backend.open(pty.slave_path(), 115200, 100ms);
    ASSERT_FALSE(opened);
    EXPECT_EQ(serial::error_kind_text(opened.error()), "Io(ResourceBusy)");
    EXPECT_EQ(other.speed(), speed_t{B9600});
}

TEST(QtBackend, OpenPortIsRefusedToAnotherProgram) {
    testing_support::Pty pty;
    serial::QtBackend backend;
    auto opened = backend.open(pty.slave_path(), 115200, 100ms);
    ASSERT_TRUE(opened);
    OtherHolder other(pty.slave_path());
    EXPECT_FALSE(other.lock());
    // Resetting the pointer inside the result destroys the port, which must release its lock so
    // the other holder can take it.
    opened->reset();
    EXPECT_TRUE(other.lock());
}

TEST(QtBackend, PortWorksOnAThreadWithoutEventLoop) {
    testing_support::Pty pty;
    std::string received;
    std::thread worker([&] {
        serial::QtBackend backend;
        auto port = backend.open(pty.slave_path(), 115200, 2000ms);
        ASSERT_TRUE(port);
        ASSERT_TRUE((*port)->write_all(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("?"), 1)));
        uint8_t buffer[8];
        // Blocks up to the 2000 ms time-out on a thread that never runs an event loop.
        auto got = (*port)->read(buffer);
        ASSERT_TRUE(got);
        received.assign(buffer, buffer + *got);
    });
    // The main thread plays the far end and replies only after it has seen the request, so the
    // exchange always happens in the same order.
    auto request = pty.read(1, 2000ms);
    EXPECT_EQ(request, std::vector<uint8_t>{'?'});
    pty.write("!");
    worker.join();
    EXPECT_EQ(received, "!");
}

TEST(QtBackend, HungUpLineIsNoDevice) {
    // The hang-up is checked once for read and once for write, each with a fresh pseudo-terminal
    // and port.
    for (bool reading : {true, false}) {
        SCOPED_TRACE(reading ? "read" : "write");
        testing_support::Pty pty;
        serial::QtBackend backend;
        auto port = backend.open(pty.slave_path(), 115200, 1000ms);
        ASSERT_TRUE(port);
        // After the master closes, both read and write must report NoDevice, not a time-out or
        // another I/O kind.
        pty.close_master();
        uint8_t buffer[8] = {};
        serial::Error error;
        if (reading) {
            auto got = (*port)->read(buffer);
            ASSERT_FALSE(got);
            error = got.error();
        } else {
            auto written = (*port)->write_all(buffer);
            ASSERT_FALSE(written);
            error = written.error();
        }
        EXPECT_EQ(error.kind, serial::ErrorKind::NoDevice) << serial::error_kind_text(error) << " " << error.description;
    }
}

}  // namespace
