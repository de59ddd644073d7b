/*
 * Implements the replaying port and backend, the selector split and the oracle stop that the
 * harnesses share: reads consume the input span chunk by chunk, writes append to a vector the
 * caller owns, and port settings are only stored.
 */
#include "fuzz/support/replay_port.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// A chunk of 0 is raised to 1, so every read that has input makes progress.
ReplayPort::ReplayPort(std::span<const uint8_t> input, std::size_t chunk, std::vector<uint8_t>& written)
    : input_(input), chunk_(std::max<std::size_t>(chunk, 1)), written_(written) {}

serial::Result<std::size_t> ReplayPort::read(std::span<uint8_t> buffer) {
    // Running out of input reads as a time-out, and the input is never refilled, so the callers'
    // wait loops end.
    if (input_.empty() || buffer.empty()) return common::unexpected(serial::Error::timed_out());
    const std::size_t count = std::min({buffer.size(), chunk_, input_.size()});
    std::copy_n(input_.begin(), count, buffer.begin());
    input_ = input_.subspan(count);
    return count;
}

serial::Result<std::size_t> ReplayPort::write(std::span<const uint8_t> bytes) {
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    return bytes.size();
}

serial::Result<void> ReplayPort::set_timeout(serial::Timeout timeout) {
    timeout_ = timeout;
    return {};
}

serial::Result<void> ReplayPort::set_baud_rate(uint32_t baud) {
    if (baud == 0) return common::unexpected(serial::Error::invalid_baud_rate(baud));
    baud_ = baud;
    return {};
}

serial::Result<std::unique_ptr<serial::Port>> ReplayBackend::open(const std::string&, uint32_t, serial::Timeout) {
    // The port keeps a reference to `written`, so the backend must outlive every port it opens;
    // clearing `input_` afterwards leaves later ports nothing to replay.
    auto port = std::make_unique<ReplayPort>(input_, chunk_, written);
    input_ = {};
    return std::unique_ptr<serial::Port>(std::move(port));
}

Selected select(const uint8_t* data, std::size_t size) {
    // An empty input gives selector 0 and an empty rest.
    if (size == 0) return {};
    return {data[0], std::span<const uint8_t>(data + 1, size - 1)};
}

void oracle_failed(const char* what) {
    std::fprintf(stderr, "oracle failed: %s\n", what);
    // Aborting makes the fuzzer record the input as a crash.
    std::abort();
}

}  // namespace fuzzing
