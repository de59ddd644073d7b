#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "burnkit/chips/chip.h"
#include "burnkit/errors/error.h"
#include "burnkit/types/flash_size.h"
#include "burnkit/types/image_options.h"
#include "burnkit/image_format/builtin_bootloaders.h"
#include "burnkit/partition_table/partition_table.h"
#include "burnkit/flash_target/write_progress.h"
#include "burnkit/link/loader_connection.h"
#include "serial/port.h"
#include "serial/usb_port_description.h"
#include "burnkit/protocol/spi_attach_params.h"
#include "burnkit/flasher/stubs.h"
#include "common/clock.h"

namespace burnkit {

// A chip in its ROM loader (or running the flasher stub) with its flash attached.
class Flasher {
public:
    // Resets the chip into its loader, identifies it, uploads the stub when asked, finds the flash
    // and raises the baud rate when asked. On failure the port is closed.
    static Result<Flasher> connect(std::unique_ptr<serial::Port> port, serial::UsbPortDescription port_info,
                                   std::optional<uint32_t> speed, bool load_stub,
                                   common::Clock& clock = common::system_clock(),
                                   const StubTable& stubs = builtin_stub_table());

    // Prints chip type, crystal, flash size, features and MAC address on standard output.
    Result<void> board_info();
    Result<void> change_baud(uint32_t speed);
    Result<void> erase_region(uint32_t offset, uint32_t size);
    // Writes the bytes to flash at the address and resets the chip into its application; bytes that do
    // not fit the detected flash are refused before anything is sent.
    Result<void> write_bin_to_flash(uint32_t address, std::span<const uint8_t> data);
    // Runs once an ELF write's whole image is built, before any of it is written; its failure ends the write.
    using BeforeWriting = std::function<Result<void>()>;
    // Builds the chip's flash image from the ELF file and writes all its segments in ascending flash
    // order, then resets the chip into its application. Without a size, the detected flash size goes
    // into the header and bounds the write. A plan that does not fit the flash or whose segments share
    // a sector is refused before `before_writing` runs.
    Result<void> load_elf_to_flash_with_format(std::span<const uint8_t> elf,
                                               std::optional<std::vector<uint8_t>> bootloader,
                                               std::optional<PartitionTable> partition_table,
                                               std::optional<ImageFormatKind> format, std::optional<FlashMode> mode,
                                               std::optional<FlashSize> size, std::optional<FlashFrequency> frequency,
                                               const BeforeWriting& before_writing = nullptr);
    // Loads the ELF program's segments into RAM and starts it at its entry.
    Result<void> load_elf_to_ram(std::span<const uint8_t> elf);
    // ELF flash images take their built-in second-stage bootloader from `table` (the build's by default).
    void use_bootloaders(const BootloaderTable& table) { bootloaders_ = &table; }
    // Flash writes tell `progress` about each segment's blocks; without one they show nothing.
    void show_progress_on(std::unique_ptr<WriteProgress> progress) { progress_ = std::move(progress); }

    Chip chip() const { return chip_; }
    FlashSize flash_size() const { return flash_size_; }
    const SpiAttachParams& spi_params() const { return spi_params_; }
    bool load_stub() const { return load_stub_; }
    LoaderConnection& connection() { return connection_; }

private:
    Flasher(LoaderConnection connection, Chip chip, bool load_stub)
        : connection_(std::move(connection)), chip_(chip), load_stub_(load_stub) {}

    LoaderConnection connection_;
    SpiAttachParams spi_params_{};
    FlashSize flash_size_ = FlashSize::Flash4Mb;
    std::unique_ptr<WriteProgress> progress_;
    const BootloaderTable* bootloaders_ = &builtin_bootloader_table();
    Chip chip_;
    bool load_stub_;
};

}  // namespace burnkit
