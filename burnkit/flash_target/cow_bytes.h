#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace burnkit {

// Bytes that borrow from someone else's buffer until the first change, then own a copy.
class CowBytes {
public:
    CowBytes() = default;
    // Owns the bytes.
    CowBytes(std::vector<uint8_t> owned) : bytes_(std::move(owned)) {}

    // A view into bytes that must outlive this value (and every copy of it that stays borrowed).
    static CowBytes borrowed(std::span<const uint8_t> bytes);

    std::span<const uint8_t> view() const;
    std::size_t size() const { return view().size(); }
    bool empty() const { return size() == 0; }
    bool is_borrowed() const { return std::holds_alternative<std::span<const uint8_t>>(bytes_); }

    // The bytes for changing: a borrowed view is copied first, the borrowed buffer stays as it was.
    std::vector<uint8_t>& to_mut();
    // The bytes as an owned buffer, copied only when borrowed.
    std::vector<uint8_t> into_owned() &&;

private:
    std::variant<std::vector<uint8_t>, std::span<const uint8_t>> bytes_;
};

}  // namespace burnkit
