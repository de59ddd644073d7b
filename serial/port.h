#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "serial/error.h"

namespace serial {

using Timeout = std::chrono::milliseconds;

// An open serial port (8N1, no flow control); closed when destroyed.
class Port {
public:
    virtual ~Port() = default;

    virtual const std::string& name() const = 0;
    // Reads up to buffer.size() bytes: what arrived within the time-out (at least one byte),
    // else a TimedOut error. A time-out of 0 does not wait.
    virtual Result<std::size_t> read(std::span<uint8_t> buffer) = 0;
    // Writes what the port takes now; returns how many bytes that was.
    virtual Result<std::size_t> write(std::span<const uint8_t> bytes) = 0;
    // Writes every byte or fails; by default, write until everything was taken.
    virtual Result<void> write_all(std::span<const uint8_t> bytes);
    // Waits until pending output is written.
    virtual Result<void> drain() = 0;
    virtual Timeout timeout() const = 0;
    virtual Result<void> set_timeout(Timeout timeout) = 0;
    virtual Result<uint32_t> baud_rate() const = 0;
    virtual Result<void> set_baud_rate(uint32_t baud) = 0;
    virtual Result<void> set_dtr(bool level) = 0;
    virtual Result<void> set_rts(bool level) = 0;
    // Drops every byte received and not yet read.
    virtual Result<void> clear_input() = 0;
};

}  // namespace serial
