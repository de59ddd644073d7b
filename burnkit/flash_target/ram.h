#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "burnkit/flash_target/flash_target.h"

namespace burnkit {

// The chip's RAM: plain blocks; completing with run starts the program at the entry address.
class RamTarget final : public FlashTarget {
public:
    RamTarget(std::optional<uint32_t> entry, std::size_t block_size) : entry_(entry), block_size_(block_size) {}

    Result<void> begin(LoaderConnection& link) override;
    Result<void> write_segment(LoaderConnection& link, RomSegment segment) override;
    Result<void> complete(LoaderConnection& link, bool run) override;

private:
    std::optional<uint32_t> entry_;
    std::size_t block_size_;
};

// The RAM target for loading into the chip's RAM (the same for every chip).
std::unique_ptr<RamTarget> chip_ram_target(Chip chip, std::optional<uint32_t> entry, std::size_t block_size);

// The block count that MemBegin announces for `length` bytes: one more than sent when the length
// is a multiple of the block size, as the ROM loader expects.
uint32_t ram_block_count(std::size_t length, std::size_t block_size);

}  // namespace burnkit
