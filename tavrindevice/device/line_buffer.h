#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrindevice {

// The most a device line may hold before its line end; a longer one is line noise.
inline constexpr std::size_t LINE_LIMIT = 4096;

// Received bytes cut into lines. A line ends at the first CR or LF and takes one directly following
// CR or LF with it. A line longer than LINE_LIMIT is dropped whole, its end included: once a search
// finds it past the limit, none of it is held. Each search looks only at bytes not searched before.
class LineBuffer {
public:
    void append(std::span<const uint8_t> bytes);
    // The first complete line, terminator included; nothing while no line is complete.
    std::optional<std::vector<uint8_t>> take_line();
    void clear();
    // How many received bytes are held.
    std::size_t held() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
    // The leading bytes already searched: they hold no line end.
    std::size_t searched_ = 0;
    // The line under way passed the limit: what arrives of it is dropped up to its end.
    bool overflowed_ = false;
};

}  // namespace tavrindevice
