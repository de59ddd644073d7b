/*
 * Writes segments to the ESP8266's flash as uncompressed blocks of the chip's flash block size.
 * begin sends an empty FlashBegin; write_segment announces each segment with FlashBegin and then
 * sends its blocks in sequence, the last one padded with 0xFF. The erase size differs by who
 * serves the writes: the stub gets the exact sector span, the ROM gets a reduced size from
 * esp8266_erase_size. complete writes FlashEnd without waiting for an answer.
 */
#include "burnkit/flash_target/esp8266.h"

#include <algorithm>
#include <chrono>

#include "burnkit/chips/chip_facts.h"
#include "burnkit/flash_target/flash_sector.h"
#include "burnkit/link/loader_connection.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

// 16 sectors of 4096 bytes, one 64 KiB erase block.
constexpr uint32_t SECTORS_PER_BLOCK = 16;

uint32_t flash_block_size() { return chip_facts(Chip::Esp8266).block_sizes.flash; }

// Rounds up without adding to the value first, so values near the top of uint32_t do not wrap.
uint32_t ceil_div(uint32_t value, uint32_t divisor) { return value / divisor + (value % divisor != 0 ? 1 : 0); }

}  // namespace

uint32_t esp8266_erase_size(uint32_t addr, uint32_t length) {
    const uint32_t sectors = sectors_touched(addr, length);
    // head is the number of sectors from the start address's sector to the end of its 16-sector
    // block, capped at the total: at sector 8 it is 8.
    const uint32_t head = std::min(SECTORS_PER_BLOCK - (addr / FLASH_SECTOR_SIZE) % SECTORS_PER_BLOCK, sectors);
    // At address 0 with 20 sectors, head is 16 and 20 < 32, so (20 + 1) / 2 = 10 sectors (40960
    // bytes) are announced; at 0x8000 with 40 sectors, head is 8 and 40 ≥ 16, so 40 − 8 = 32
    // sectors (131072 bytes).
    if (sectors < 2 * head) return (sectors + 1) / 2 * FLASH_SECTOR_SIZE;
    return (sectors - head) * FLASH_SECTOR_SIZE;
}

Result<void> enable_esp8266_flash(LoaderConnection& link) {
    // All sizes are zero; only the block size is given, and the response value is dropped.
    return link
        .command(Command::FlashBegin{
            .size = 0, .blocks = 0, .block_size = flash_block_size(), .offset = 0, .supports_encryption = false})
        .transform([](uint32_t) {});
}

Result<void> Esp8266Target::begin(LoaderConnection& link) { return enable_esp8266_flash(link); }

Result<void> Esp8266Target::write_segment(LoaderConnection& link, RomSegment segment) {
    const std::span<const uint8_t> data = segment.data.view();
    const uint32_t length = static_cast<uint32_t>(data.size());
    // The stub erases what it is told; only the ROM adds sectors of its own.
    const uint32_t erase_size = load_stub_ ? sectors_touched(segment.addr, length) * FLASH_SECTOR_SIZE
                                           : esp8266_erase_size(segment.addr, length);
    const uint32_t block_size = flash_block_size();
    // A zero-length segment gives zero blocks, so only FlashBegin is sent for it.
    const uint32_t blocks = ceil_div(length, block_size);
    const Command::FlashBegin start{.size = erase_size,
                                    .blocks = blocks,
                                    .block_size = block_size,
                                    .offset = segment.addr,
                                    .supports_encryption = false};
    auto begun = link.command_with_timeout(timeout_for_size(CommandType::FlashBegin, erase_size), start);
    RETURN_IF_ERROR(begun);

    progress_.start(segment.addr, blocks);
    for (uint32_t index = 0; index < blocks; ++index) {
        progress_.writing();
        const std::size_t offset = std::size_t{index} * block_size;
        // The last block may be short; pad_to asks for it to be filled to a full block with 0xFF.
        const Command::FlashData block{.data = data.subspan(offset, std::min<std::size_t>(block_size, length - offset)),
                                       .pad_to = block_size,
                                       .pad_byte = 0xFF,
                                       .sequence = index};
        // Uses the connection's current time-out; unlike the compressed path, it has no per-block
        // time-out.
        auto sent = link.command(block);
        RETURN_IF_ERROR(sent);
        progress_.advance();
    }
    progress_.finish();
    return {};
}

Result<void> Esp8266Target::complete(LoaderConnection& link, bool reboot) {
    // The ROM loader may reset before it answers FlashEnd, so nothing is awaited.
    auto ended = link.with_timeout(
        3s, [](LoaderConnection& timed) { return timed.write_command(Command::FlashEnd{.reboot = false}); });
    // Only a failed write ends here; a reset follows just when reboot is asked for.
    if (!ended) return ended;
    return reboot ? reset_into_application(link) : Result<void>{};
}

}  // namespace burnkit
