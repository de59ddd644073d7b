/*
 * Keeps firmware bytes at their load address, borrowing them from the ELF buffer until a change
 * forces a private copy. Segments can be split into leading blocks, padded to an alignment, and
 * merged by placing one after a zero-filled gap.
 */
#include "burnkit/elf/code_segment.h"

#include <functional>
#include <vector>

#include "common/broken_assumption.h"

namespace burnkit {

CodeSegment::CodeSegment(uint32_t address, std::span<const uint8_t> bytes)
    : addr(address), data(CowBytes::borrowed(bytes)) {
    // Six bytes become eight, with two zeros, and are copied once; eight bytes stay borrowed.
    pad_align(4);
}

CodeSegment CodeSegment::split_off(std::size_t count) {
    CodeSegment head;
    head.addr = addr;
    // Asking for the whole segment or more hands over the data as it is. This segment is left
    // empty at the old end address.
    if (count >= size()) {
        addr += static_cast<uint32_t>(size());
        head.data = std::move(data);
        data = CowBytes();
        return head;
    }
    // Borrowed bytes split into two views without copying; owned bytes copy the head and erase it
    // from the front. For example, 10 bytes at 0x1000 split by 4 give a head at 0x1000 and a rest
    // of 6 bytes at 0x1004.
    if (data.is_borrowed()) {
        const auto bytes = data.view();
        head.data = CowBytes::borrowed(bytes.first(count));
        data = CowBytes::borrowed(bytes.subspan(count));
    } else {
        std::vector<uint8_t>& bytes = data.to_mut();
        const auto cut = bytes.begin() + static_cast<std::ptrdiff_t>(count);
        head.data = CowBytes(std::vector<uint8_t>(bytes.begin(), cut));
        bytes.erase(bytes.begin(), cut);
    }
    addr += static_cast<uint32_t>(count);
    return head;
}

void CodeSegment::pad_align(std::size_t alignment) {
    common::assume(alignment > 0, "a segment was aligned to 0 bytes");
    // For size 6 and alignment 4 the pad is (4 - 2) % 4 = 2; for size 8 it is 0.
    const std::size_t pad = (alignment - size() % alignment) % alignment;
    if (pad > 0) data.to_mut().resize(size() + pad, 0);
}

void CodeSegment::append(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    // to_mut is called first, so bytes in a source that was still borrowed lie outside `own` and
    // take the plain path.
    std::vector<uint8_t>& own = data.to_mut();
    // std::less gives a total order on pointers, so comparing addresses from unrelated buffers is
    // well defined.
    const std::less<const uint8_t*> below;
    if (!below(bytes.data(), own.data()) && below(bytes.data(), own.data() + own.size())) {
        // The bytes are this segment's own: copy them before the buffer moves.
        const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        own.insert(own.end(), copy.begin(), copy.end());
        return;
    }
    own.insert(own.end(), bytes.begin(), bytes.end());
}

void CodeSegment::append_padded(const CodeSegment& other) {
    common::assume(other.addr >= addr, "a segment was placed below the start of the one it extends");
    if (&other == this) {
        // A copy is needed because resizing this segment would change the bytes being appended.
        const CodeSegment copy = other;
        append_padded(copy);
        return;
    }
    // The size becomes the distance to the other's start. With this segment at 0x100 holding 8
    // bytes, an other at 0x110 adds 8 zeros, while an other at 0x104 cuts this segment to 4 bytes.
    data.to_mut().resize(other.addr - addr, 0);
    append(other.data.view());
}

RomSegment to_rom_segment(CodeSegment segment) { return RomSegment{segment.addr, std::move(segment.data)}; }

}  // namespace burnkit
