/*
 * Opens a pseudo-terminal pair and keeps only the master descriptor, offering a complete write and
 * a read bounded by a deadline for tests that play the far end of a serial line. Setup and write
 * errors throw std::system_error carrying errno. The master is set raw before any slave open, so
 * bytes pass unchanged.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace testing_support {

namespace {

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

Pty::Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    // Closes the master before throwing, and keeps errno from the failed call, since close may
    // change it.
    auto abandon = [this](const char* what) {
        int code = errno;
        ::close(master_);
        errno = code;
        fail(what);
    };
    char name[128];
    // grantpt and unlockpt must succeed before the slave can be opened; ptsname_r writes its path
    // into name.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        abandon("pseudo-terminal setup");
    }
    slave_path_ = name;
    // The master's settings are the line's: raw, so that bytes pass unchanged before any open.
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) abandon("tcgetattr");
    ::cfmakeraw(&settings);
    if (::tcsetattr(master_, TCSANOW, &settings) != 0) abandon("tcsetattr");
}

Pty::~Pty() { close_master(); }

void Pty::write(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write to pseudo-terminal");
        }
        // A partial write leaves the rest in the span for the next round.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

void Pty::write(std::string_view text) {
    write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> Pty::read(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<uint8_t> received;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received.size() < count) {
        // The remaining time is recomputed each round, so all the waits together stay within the
        // time-out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) break;
        pollfd ready{master_, POLLIN, 0};
        int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        // A poll time-out, a poll error or no readable data ends the read with what came so far.
        if (polled <= 0 || !(ready.revents & POLLIN)) break;
        uint8_t chunk[256];
        // Asks only for the bytes still missing, so nothing beyond `count` is taken from the line.
        ssize_t got = ::read(master_, chunk, std::min(sizeof chunk, count - received.size()));
        if (got <= 0) break;  // EIO once nobody holds the slave open
        received.insert(received.end(), chunk, chunk + got);
    }
    return received;
}

void Pty::close_master() {
    if (master_ >= 0) ::close(master_);
    // Setting -1 makes a later call, such as the destructor after a hang-up, do nothing.
    master_ = -1;
}

}  // namespace testing_support
