#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "burnkit/flash_target/cow_bytes.h"
#include "burnkit/flash_target/rom_segment.h"

namespace burnkit {

// Bytes of a firmware at their load address; borrowed from the ELF bytes until the first change.
struct CodeSegment {
    uint32_t addr = 0;
    CowBytes data;

    // The empty segment: address 0, no bytes.
    CodeSegment() = default;
    // Borrows the bytes, then pads them to a multiple of 4 (which copies them only when needed).
    CodeSegment(uint32_t addr, std::span<const uint8_t> bytes);

    std::size_t size() const { return data.size(); }

    // Removes and returns the first `count` bytes (all of them when count is the size or more); this
    // segment's address moves past them.
    CodeSegment split_off(std::size_t count);
    // Appends zero bytes up to the next multiple of the alignment.
    void pad_align(std::size_t alignment);
    void append(std::span<const uint8_t> bytes);
    // Places the other segment's bytes at their address relative to this one: zero-fills a gap, cuts
    // what lies at or after the other's start. The other segment must not start below this one.
    void append_padded(const CodeSegment& other);
};

// The same address and bytes, for writing.
RomSegment to_rom_segment(CodeSegment segment);

}  // namespace burnkit
