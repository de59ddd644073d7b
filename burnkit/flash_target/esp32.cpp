#include "burnkit/flash_target/esp32.h"

#include <array>
#include <chrono>
#include <optional>

#include "burnkit/chips/chip_descriptions.h"
#include "burnkit/flash_target/flash_progress.h"
#include "burnkit/flash_target/segment_progress.h"
#include "burnkit/flash_target/zlib_codec.h"
#include "burnkit/link/loader_connection.h"
#include "burnkit/link/timed_command.h"

namespace burnkit {

namespace {

using namespace std::chrono_literals;

constexpr uint32_t FLASH_BLOCK_SIZE = 0x400;
constexpr uint32_t USB_OTG_FLASH_BLOCK_SIZE = 0x800;
constexpr uint32_t FLASH_SECTOR_SIZE = 4096;

// The RTC watchdog's registers: write protection and configuration.
struct WatchdogRegisters {
    uint32_t protect;
    uint32_t config;
};

// The value that lifts the watchdog's write protection.
constexpr uint32_t WATCHDOG_UNLOCK = 0x50D83AA1;

// Only chips that can talk over their own USB-Serial-JTAG port need the watchdog off: it would
// reset the chip, and with it the port, in the middle of a write.
std::optional<WatchdogRegisters> rtc_watchdog(Chip chip) {
    switch (chip) {
        case Chip::Esp32s3:
            return WatchdogRegisters{0x600080B0, 0x60008098};
        case Chip::Esp32c3:
            return WatchdogRegisters{0x600080A8, 0x60008090};
        default:
            return std::nullopt;
    }
}

Result<void> write_register(LoaderConnection& link, uint32_t address, uint32_t value) {
    return without_value(link.command(Command::WriteReg{.address = address, .value = value}));
}

Result<void> disable_rtc_watchdog(LoaderConnection& link, WatchdogRegisters registers) {
    for (auto [address, value] : std::array<std::pair<uint32_t, uint32_t>, 3>{
             {{registers.protect, WATCHDOG_UNLOCK}, {registers.config, 0}, {registers.protect, 0}}}) {
        if (auto written = write_register(link, address, value); !written) return written;
    }
    return {};
}

Result<uint32_t> flash_block_size(Chip chip, LoaderConnection& link) {
    if (chip != Chip::Esp32s2) return FLASH_BLOCK_SIZE;
    auto otg = uses_usb_otg(link);
    RETURN_IF_ERROR(otg);
    return *otg ? USB_OTG_FLASH_BLOCK_SIZE : FLASH_BLOCK_SIZE;
}

Error codec_failure(serial::IoError error) { return Error(connection_error_from_io(std::move(error))); }

}  // namespace

Result<void> attach_flash(LoaderConnection& link, SpiAttachParams spi_params, bool load_stub) {
    const Command attach =
        load_stub ? Command(Command::SpiAttachStub{spi_params}) : Command(Command::SpiAttach{spi_params});
    return without_value(command_with_timeout(link, 3s, attach));
}

Result<void> Esp32Target::begin(LoaderConnection& link) {
    if (auto attached = attach_flash(link, spi_params_, load_stub_); !attached) return attached;
    if (link.port_info().pid != USB_SERIAL_JTAG_PID) return {};
    if (auto watchdog = rtc_watchdog(chip_)) return disable_rtc_watchdog(link, *watchdog);
    return {};
}

Result<void> Esp32Target::write_segment(LoaderConnection& link, RomSegment segment) {
    FLASH_PROGRESS.store(0.0, std::memory_order_relaxed);
    const std::span<const uint8_t> data = segment.data.view();
    auto compressed = zlib_compress(data);
    if (!compressed) return common::unexpected(codec_failure(std::move(compressed).error()));
    auto block_size = flash_block_size(chip_, link);
    RETURN_IF_ERROR(block_size);

    const std::span<const uint8_t> stream = *compressed;
    const uint32_t blocks = static_cast<uint32_t>((stream.size() + *block_size - 1) / *block_size);
    const uint32_t length = static_cast<uint32_t>(data.size());
    const uint32_t erase_size = (length + FLASH_SECTOR_SIZE - 1) / FLASH_SECTOR_SIZE * FLASH_SECTOR_SIZE;
    const Command::FlashDeflateBegin start{.size = erase_size,
                                           .blocks = blocks,
                                           .block_size = *block_size,
                                           .offset = segment.addr,
                                           .supports_encryption = chip_ != Chip::Esp32 && !load_stub_};
    if (auto begun = without_value(
            command_with_timeout(link, timeout_for_size(CommandType::FlashDeflateBegin, erase_size), start));
        !begun) {
        return begun;
    }

    SegmentProgress progress(segment.addr, blocks);
    InflateCounter decoded;
    uint64_t decoded_before = 0;
    for (uint32_t index = 0; index < blocks; ++index) {
        FLASH_PROGRESS.store(static_cast<double>(index) / static_cast<double>(blocks) * 100.0,
                             std::memory_order_relaxed);
        const std::size_t offset = index * std::size_t{*block_size};
        const auto chunk = stream.subspan(offset, std::min<std::size_t>(*block_size, stream.size() - offset));
        auto decoded_total = decoded.feed(chunk);
        if (!decoded_total) return common::unexpected(codec_failure(std::move(decoded_total).error()));
        progress.writing();
        const auto chunk_timeout =
            timeout_for_size(CommandType::FlashDeflateData, static_cast<uint32_t>(*decoded_total - decoded_before));
        const Command::FlashDeflateData block{.data = chunk, .pad_to = 0, .pad_byte = 0xFF, .sequence = index};
        if (auto sent = without_value(command_with_timeout(link, chunk_timeout, block)); !sent) return sent;
        progress.advance();
        decoded_before = *decoded_total;
    }
    progress.finish();
    return {};
}

Result<void> Esp32Target::complete(LoaderConnection& link, bool reboot) {
    if (auto ended = without_value(command_with_timeout(link, 3s, Command::FlashDeflateEnd{.reboot = false})); !ended)
        return ended;
    return reboot ? reset_into_application(link) : Result<void>{};
}

}  // namespace burnkit
