#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "serial/backend.h"

namespace fuzzing {

// A serial port whose far end replays fixed bytes: each read hands out at most `chunk` of them, then
// reads time out. Writes are taken whole and kept; clearing the input drops nothing, as if the
// replayed bytes arrived after each request.
class ReplayPort final : public serial::Port {
public:
    ReplayPort(std::span<const uint8_t> input, std::size_t chunk, std::vector<uint8_t>& written);

    const std::string& name() const override { return name_; }
    serial::Result<std::size_t> read(std::span<uint8_t> buffer) override;
    serial::Result<std::size_t> write(std::span<const uint8_t> bytes) override;
    serial::Result<void> drain() override { return {}; }
    serial::Timeout timeout() const override { return timeout_; }
    serial::Result<void> set_timeout(serial::Timeout timeout) override;
    serial::Result<uint32_t> baud_rate() const override { return baud_; }
    serial::Result<void> set_baud_rate(uint32_t baud) override;
    serial::Result<void> set_dtr(bool) override { return {}; }
    serial::Result<void> set_rts(bool) override { return {}; }
    serial::Result<void> clear_input() override { return {}; }

    bool exhausted() const { return input_.empty(); }

private:
    std::string name_ = "/dev/ttyFUZZ0";
    std::span<const uint8_t> input_;
    std::size_t chunk_;
    std::vector<uint8_t>& written_;
    serial::Timeout timeout_{1000};
    uint32_t baud_ = 115200;
};

// A backend whose first opened port replays the input; ports opened later replay nothing.
class ReplayBackend final : public serial::Backend {
public:
    ReplayBackend(std::span<const uint8_t> input, std::size_t chunk) : input_(input), chunk_(chunk) {}

    serial::Result<std::vector<serial::DetectedPort>> list_ports() override { return std::vector<serial::DetectedPort>{}; }
    serial::Result<std::unique_ptr<serial::Port>> open(const std::string& name, uint32_t baud,
                                                       serial::Timeout timeout) override;

    std::vector<uint8_t> written;

private:
    std::span<const uint8_t> input_;
    std::size_t chunk_;
};

// Splits a fuzz input into a selector byte and the rest.
struct Selected {
    uint8_t selector = 0;
    std::span<const uint8_t> rest;
};
Selected select(const uint8_t* data, std::size_t size);

// Stops the fuzzer with a message when an oracle finds a fault.
[[noreturn]] void oracle_failed(const char* what);

}  // namespace fuzzing
