/*
 * Writes segments to the flash of chips that take compressed writes. begin attaches the SPI flash
 * and, on USB Serial JTAG ports, turns off the RTC watchdog where the chip has one. write_segment
 * compresses the whole segment into one zlib stream and announces the erase size and block count
 * with FlashDeflateBegin. It then sends the compressed blocks in sequence, each under a time-out
 * sized by the bytes that block inflates to. Progress goes both to the WriteProgress and to the
 * shared FLASH_PROGRESS percentage; complete ends the deflate write and resets only on request.
 */
#include "burnkit/flash_target/esp32.h"

#include <array>
#include <chrono>

#include "burnkit/detect/chip_descriptions.h"
#include "burnkit/chips/chip_facts.h"
#include "burnkit/flash_target/flash_progress.h"
#include "burnkit/flash_target/flash_sector.h"
#include "burnkit/flash_target/zlib_codec.h"
#include "burnkit/link/loader_connection.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

// The value that lifts the watchdog's write protection.
constexpr uint32_t WATCHDOG_UNLOCK = 0x50D83AA1;

// Three writes in this order: unlock the protection, clear the config while unlocked, then write 0
// to the protection again to restore it.
Result<void> disable_rtc_watchdog(LoaderConnection& link, WatchdogRegisters registers) {
    for (auto [address, value] : std::array<std::pair<uint32_t, uint32_t>, 3>{
             {{registers.protect, WATCHDOG_UNLOCK}, {registers.config, 0}, {registers.protect, 0}}}) {
        auto written = link.command(Command::WriteReg{.address = address, .value = value});
        RETURN_IF_ERROR(written);
    }
    return {};
}

// A zlib failure is reported as a connection error built from the I/O error.
Error codec_failure(serial::IoError error) { return Error(connection_error_from_io(std::move(error))); }

}  // namespace

Result<void> attach_flash(LoaderConnection& link, SpiAttachParams spi_params, bool load_stub) {
    const Command attach =
        load_stub ? Command(Command::SpiAttachStub{spi_params}) : Command(Command::SpiAttach{spi_params});
    // The loader's response value is dropped; only success or failure is kept.
    return link.command_with_timeout(3s, attach).transform([](uint32_t) {});
}

Result<void> Esp32Target::begin(LoaderConnection& link) {
    if (auto attached = attach_flash(link, spi_params_, load_stub_); !attached) return attached;
    // The watchdog is touched only on USB Serial JTAG ports, and only for chips whose facts give
    // its registers.
    if (link.port_info().pid != USB_SERIAL_JTAG_PID) return {};
    if (auto watchdog = chip_facts(chip_).usb_serial_jtag_watchdog) return disable_rtc_watchdog(link, *watchdog);
    return {};
}

Result<void> Esp32Target::write_segment(LoaderConnection& link, RomSegment segment) {
    // Reset to 0 at each segment's start, so the percentage covers one segment at a time.
    FLASH_PROGRESS.store(0.0, std::memory_order_relaxed);
    const std::span<const uint8_t> data = segment.data.view();
    auto compressed = zlib_compress(data);
    if (!compressed) return common::unexpected(codec_failure(std::move(compressed).error()));
    auto block_sizes = loader_block_sizes(chip_, link);
    RETURN_IF_ERROR(block_sizes);
    const uint32_t block_size = block_sizes->flash;

    const std::span<const uint8_t> stream = *compressed;
    // Ceiling division: 10000 compressed bytes in 4096-byte blocks make 3 blocks, the last one
    // 1808 bytes.
    const uint32_t blocks = static_cast<uint32_t>((stream.size() + block_size - 1) / block_size);
    const uint32_t length = static_cast<uint32_t>(data.size());
    // The erase covers the uncompressed bytes' sectors: 5000 bytes at 0x1000 touch 2 sectors, so
    // 8192 bytes are erased.
    const uint32_t erase_size = sectors_touched(segment.addr, length) * FLASH_SECTOR_SIZE;
    const Command::FlashDeflateBegin start{.size = erase_size,
                                           .blocks = blocks,
                                           .block_size = block_size,
                                           .offset = segment.addr,
                                           .supports_encryption =
                                               chip_facts(chip_).rom_takes_encryption_word && !load_stub_};
    // The time-out grows with the erase size, since the begin command waits for the erase.
    auto begun = link.command_with_timeout(timeout_for_size(CommandType::FlashDeflateBegin, erase_size), start);
    RETURN_IF_ERROR(begun);

    progress_.start(segment.addr, blocks);
    InflateCounter decoded;
    uint64_t decoded_before = 0;
    for (uint32_t index = 0; index < blocks; ++index) {
        // Set before each block, so it runs from 0 up to (blocks - 1) / blocks × 100.
        FLASH_PROGRESS.store(static_cast<double>(index) / static_cast<double>(blocks) * 100.0,
                             std::memory_order_relaxed);
        // Computed in size_t so that index times block size cannot overflow 32 bits.
        const std::size_t offset = index * std::size_t{block_size};
        const auto chunk = stream.subspan(offset, std::min<std::size_t>(block_size, stream.size() - offset));
        // The decoder sees exactly the chunks sent, so its running total tells how many flash
        // bytes each block unpacks to; that difference, not the compressed size, sizes the block's
        // time-out.
        auto decoded_total = decoded.feed(chunk);
        if (!decoded_total) return common::unexpected(codec_failure(std::move(decoded_total).error()));
        progress_.writing();
        const auto chunk_timeout =
            timeout_for_size(CommandType::FlashDeflateData, static_cast<uint32_t>(*decoded_total - decoded_before));
        const Command::FlashDeflateData block{.data = chunk, .pad_to = 0, .pad_byte = 0xFF, .sequence = index};
        auto sent = link.command_with_timeout(chunk_timeout, block);
        RETURN_IF_ERROR(sent);
        progress_.advance();
        // Keeps the running total so the next block's share is its own difference.
        decoded_before = *decoded_total;
    }
    progress_.finish();
    return {};
}

Result<void> Esp32Target::complete(LoaderConnection& link, bool reboot) {
    // Always sent with reboot off; a requested reboot goes through reset_into_application instead.
    auto ended = link.command_with_timeout(3s, Command::FlashDeflateEnd{.reboot = false});
    RETURN_IF_ERROR(ended);
    return reboot ? reset_into_application(link) : Result<void>{};
}

}  // namespace burnkit
