/*
 * Holds flash bytes either as a borrowed span or as an owned vector, copying the borrowed bytes
 * only when a change or an owned buffer is asked for.
 */
#include "burnkit/flash_target/cow_bytes.h"

namespace burnkit {

CowBytes CowBytes::borrowed(std::span<const uint8_t> bytes) {
    CowBytes result;
    result.bytes_ = bytes;
    return result;
}

std::span<const uint8_t> CowBytes::view() const {
    if (const auto* view = std::get_if<std::span<const uint8_t>>(&bytes_)) return *view;
    return std::get<std::vector<uint8_t>>(bytes_);
}

std::vector<uint8_t>& CowBytes::to_mut() {
    if (const auto* view = std::get_if<std::span<const uint8_t>>(&bytes_)) {
        // Replaces the span with an owned copy, so later views and is_borrowed report the owned
        // bytes.
        bytes_ = std::vector<uint8_t>(view->begin(), view->end());
    }
    return std::get<std::vector<uint8_t>>(bytes_);
}

std::vector<uint8_t> CowBytes::into_owned() && {
    // A borrowed value is copied into the result through to_mut; an owned one is moved out.
    if (is_borrowed()) return to_mut();
    return std::move(std::get<std::vector<uint8_t>>(bytes_));
}

}  // namespace burnkit
