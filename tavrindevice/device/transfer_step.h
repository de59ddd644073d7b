#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrindevice {

// What one step of a transfer did: the bytes it sent, and what became of the device line it read
// (absent: no line, or one the protocol has no use for; empty: a line the protocol consumed;
// otherwise the device's data for the caller).
struct TransferStep {
    std::optional<std::vector<uint8_t>> sent;
    std::optional<std::vector<uint8_t>> reply;

    bool operator==(const TransferStep&) const = default;
};

}  // namespace tavrindevice
