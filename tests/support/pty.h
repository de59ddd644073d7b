#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A pseudo-terminal in raw mode: a backend opens the slave path, the test plays the far end of
// the line on the master side.
class Pty {
public:
    Pty();  // throws std::runtime_error when the system has no pseudo-terminal to give
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slave_path() const { return slave_path_; }

    // Sends bytes towards whoever has the slave open.
    void write(std::span<const uint8_t> bytes);
    void write(std::string_view text);
    // What the slave side wrote: waits until `count` bytes came or the time-out passed, and
    // returns what came by then.
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout);
    // Hangs up: the slave side sees the line gone.
    void close_master();

private:
    int master_ = -1;
    std::string slave_path_;
};

}  // namespace testing_support
