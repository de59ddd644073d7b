/*
 * Orders the segments of one flash write and refuses a write that cannot go out safely. A stable
 * sort puts the segments in ascending address order. Every segment must end within the flash, and
 * each non-empty one must start at or after the sector boundary that follows the previous
 * non-empty segment's end.
 */
#include "burnkit/flasher/write_plan.h"

#include <algorithm>

#include <fmt/format.h>

#include "burnkit/flash_target/flash_sector.h"

namespace burnkit {

namespace {

// Refusals are reported as `InvalidElf`, even for a plan built from raw binary data.
Error refused(std::string message) { return Error::InvalidElf{ElfError{std::move(message)}}; }

// The end is computed in 64 bits, so 0xFFFFF000 plus 0x2000 gives 0x100001000 instead of wrapping.
uint64_t end_of(const RomSegment& segment) { return uint64_t{segment.addr} + segment.data.view().size(); }

}  // namespace

Result<std::vector<RomSegment>> plan_flash_write(std::vector<RomSegment> segments, FlashSize flash_size) {
    // Segments with equal addresses keep their input order.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const RomSegment& a, const RomSegment& b) { return a.addr < b.addr; });
    const uint64_t flash_end = flash_size_bytes(flash_size);
    const RomSegment* previous = nullptr;  // the last one holding bytes
    for (const RomSegment& segment : segments) {
        if (flash_end < end_of(segment)) {
            return common::unexpected(refused(fmt::format(
                "the segment at flash 0x{:X} up to 0x{:X} does not fit the {} flash (0x0 up to 0x{:X})",
                segment.addr, end_of(segment), flash_size, flash_end)));
        }
        // Empty segments are still checked against the flash size, but they never become
        // `previous`.
        if (segment.data.view().empty()) continue;
        // The previous segment's write erases up to the end of its last sector.
        if (previous != nullptr &&
            segment.addr < (end_of(*previous) + FLASH_SECTOR_SIZE - 1) / FLASH_SECTOR_SIZE * FLASH_SECTOR_SIZE) {
            return common::unexpected(refused(fmt::format(
                "the segment at flash 0x{:X} up to 0x{:X} and the one at 0x{:X} up to 0x{:X} share the 4 KiB sector "
                "at 0x{:X}, which writing either erases",
                previous->addr, end_of(*previous), segment.addr, end_of(segment),
                segment.addr / FLASH_SECTOR_SIZE * FLASH_SECTOR_SIZE)));
        }
        previous = &segment;
    }
    return segments;
}

}  // namespace burnkit
