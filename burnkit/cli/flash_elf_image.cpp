/*
 * Flashes an ELF image. The optional bootloader and partition-table files are read and parsed
 * first, and the otadata region is looked up in that table when an erase is asked for. All of it
 * then goes to the flasher, which builds the image and runs the erase just before writing. Any
 * failure before the flasher call returns a report without touching the chip.
 */
#include "burnkit/cli/flash_elf_image.h"

#include <algorithm>
#include <system_error>

#include "burnkit/cli/read_whole_file.h"
#include "burnkit/partition_table/partition_table_from_bytes.h"
#include "common/console.h"

namespace burnkit {

namespace {

common::Unexpected<Report> report(Report::Held error) { return common::unexpected(Report(std::move(error))); }

// Resolving the path first makes a missing file or broken link fail with its filesystem error
// code, mapped to an I/O error.
serial::IoResult<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec) return common::unexpected(serial::io_error_from_errno(ec.value()));
    return canonical;
}

ReportResult<std::vector<uint8_t>> read_bootloader(const std::filesystem::path& path) {
    // Bootloader errors come back without context, unlike partition-table errors, which name the
    // failing step.
    auto bytes = canonical_path(path).and_then(read_whole_file);
    if (!bytes) return report(std::move(bytes).error());
    return std::move(*bytes);
}

ReportResult<PartitionTable> read_partition_table(const std::filesystem::path& path) {
    auto canonical = canonical_path(path);
    if (!canonical) return report(std::move(canonical).error());
    auto bytes = read_whole_file(*canonical);
    if (!bytes) return report(ContextError{"Failed to open partition table", std::move(bytes).error()});
    // The file may be binary or CSV; the parser tells which.
    auto table = partition_table_from_bytes(std::move(*bytes));
    if (!table) return report(ContextError{"Failed to parse partition table", std::move(table).error()});
    return std::move(*table);
}

// The first data partition of the ota subtype, in table order.
const Partition* otadata_partition(const PartitionTable& table) {
    // Matches both type and subtype; when a table has several such entries, the first one is used.
    const auto found = std::find_if(table.partitions.begin(), table.partitions.end(), [](const Partition& partition) {
        return partition.ty == PartitionType(CoreType::Data) && partition.sub_type == SubType(DataType::Ota);
    });
    return found == table.partitions.end() ? nullptr : &*found;
}

// The otadata region to erase, looked up before the table goes to the image build.
ReportResult<std::pair<uint32_t, uint32_t>> otadata_region(const std::optional<PartitionTable>& table) {
    // Erasing otadata needs a partition-table file; without one, the request fails before anything
    // is built.
    if (!table) return report(MissingPartitionTable{});
    const Partition* otadata = otadata_partition(*table);
    if (otadata == nullptr) return common::unexpected(no_otadata_error_report());
    // Offset and size are copied out, so the erase no longer depends on the table once it moves
    // into the flasher.
    return std::pair{otadata->offset, otadata->size};
}

}  // namespace

ReportResult<void> flash_elf_image(Flasher& flasher, std::span<const uint8_t> elf,
                                   std::optional<std::filesystem::path> bootloader,
                                   std::optional<std::filesystem::path> partition_table,
                                   std::optional<ImageFormatKind> format, std::optional<FlashMode> mode,
                                   std::optional<FlashSize> size, std::optional<FlashFrequency> frequency,
                                   bool erase_otadata) {
    std::optional<std::vector<uint8_t>> bootloader_bytes;
    if (bootloader) {
        auto read = read_bootloader(*bootloader);
        RETURN_IF_ERROR(read);
        bootloader_bytes = std::move(*read);
    }
    std::optional<PartitionTable> table;
    if (partition_table) {
        auto read = read_partition_table(*partition_table);
        RETURN_IF_ERROR(read);
        table = std::move(*read);
    }
    // The erase waits until the image is built: a firmware that cannot be built must not cost the
    // chip its OTA selection.
    Flasher::BeforeWriting erase_first;
    if (erase_otadata) {
        auto otadata = otadata_region(table);
        RETURN_IF_ERROR(otadata);
        // The closure holds the flasher by reference, which stays valid because the flasher call
        // that runs the closure returns before this function does.
        erase_first = [&flasher, region = *otadata] { return flasher.erase_region(region.first, region.second); };
    }
    auto written = flasher.load_elf_to_flash_with_format(elf, std::move(bootloader_bytes), std::move(table), format,
                                                         mode, size, frequency, erase_first);
    if (!written) return report(std::move(written).error());
    // Printed only after the flasher reports success.
    common::print_out("\nFlashing has completed!\n");
    return {};
}

}  // namespace burnkit
