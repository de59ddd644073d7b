/*
 * Drives one segment's console bar: writing labels it with the segment's address in hex, advance
 * moves it on by one block and finish leaves the address as its final text; 0x10000 reads "segment
 * 0x10000 writing chunks" while writing.
 */
#include "burnkit/flash_target/segment_progress.h"

#include <fmt/format.h>

namespace burnkit {

SegmentProgress::SegmentProgress(uint32_t addr, uint64_t blocks) : addr_(addr), bar_(blocks) {}

void SegmentProgress::writing() { bar_.set_message(fmt::format("segment 0x{:X} writing chunks", addr_)); }

void SegmentProgress::advance() { bar_.inc(1); }

void SegmentProgress::finish() { bar_.finish_with_message(fmt::format("segment 0x{:X}", addr_)); }

}  // namespace burnkit
