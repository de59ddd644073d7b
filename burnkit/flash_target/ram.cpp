/*
 * Loads segments into the chip's RAM through the loader. begin does nothing; write_segment
 * announces the size and block count with MemBegin and then sends the bytes as MemData blocks
 * numbered from 0. complete sends MemEnd only when the program should run, with the entry address
 * if one was given.
 */
#include "burnkit/flash_target/ram.h"

#include <algorithm>
#include <chrono>

#include "burnkit/link/loader_connection.h"
#include "common/broken_assumption.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

}  // namespace

uint32_t ram_block_count(std::size_t length, std::size_t block_size) {
    // With a block size of 4 or more, this is length / block_size + 1: 1000 bytes in 1024-byte
    // blocks give (1003 + 1024) / 1024 = 1, 1024 bytes give (1027 + 1024) / 1024 = 2, and 0 bytes
    // give 1.
    return static_cast<uint32_t>(((length | 3) + block_size) / block_size);
}

// The chip is not used; every chip gets the same target.
std::unique_ptr<RamTarget> chip_ram_target(Chip, std::optional<uint32_t> entry, std::size_t block_size) {
    return std::make_unique<RamTarget>(entry, block_size);
}

Result<void> RamTarget::begin(LoaderConnection&) { return {}; }

Result<void> RamTarget::write_segment(LoaderConnection& link, RomSegment segment) {
    // A block size of 0 would divide by zero when counting blocks and never advance the loop.
    common::assume(block_size_ != 0, "a RAM target needs a block size");
    const std::span<const uint8_t> data = segment.data.view();
    const Command::MemBegin start{.size = static_cast<uint32_t>(data.size()),
                                  .blocks = ram_block_count(data.size(), block_size_),
                                  .block_size = static_cast<uint32_t>(block_size_),
                                  .offset = segment.addr};
    auto begun = link.command(start);
    RETURN_IF_ERROR(begun);
    uint32_t sequence = 0;
    // The sequence restarts at 0 for each segment; 1024 bytes in 1024-byte blocks send one block
    // while MemBegin announced two.
    for (std::size_t offset = 0; offset < data.size(); offset += block_size_, ++sequence) {
        const Command::MemData block{.data = data.subspan(offset, std::min(block_size_, data.size() - offset)),
                                     .pad_to = 4,
                                     .pad_byte = 0x00,
                                     .sequence = sequence};
        auto sent = link.command(block);
        RETURN_IF_ERROR(sent);
    }
    return {};
}

Result<void> RamTarget::complete(LoaderConnection& link, bool run) {
    if (!run) return {};
    // An absent entry and an entry of 0 both set no_entry.
    const uint32_t entry = entry_.value_or(0);
    // A fixed 50 ms time-out, independent of the connection's current one.
    return link.command_with_timeout(50ms, Command::MemEnd{.no_entry = entry == 0, .entry = entry})
        .transform([](uint32_t) {});
}

}  // namespace burnkit
