/*
 * Parses CSV partition text into a PartitionTable. Reader and column errors become Csv errors that
 * point at the offending line of the untrimmed text. Records come from the text with Unicode white
 * space trimmed at both ends, and each record's line number is found by counting newlines in the
 * full text up to its start. Empty offsets are placed after the previous partition, starting at
 * 0x9000 and aligned to 64 KiB for apps and 4 bytes otherwise. partition_table_validate then
 * checks the whole list.
 */
#include "burnkit/partition_table/partition_table_csv.h"

#include <algorithm>

#include <fmt/format.h>

#include "burnkit/partition_table/csv_reader.h"
#include "burnkit/partition_table/line_span.h"
#include "burnkit/partition_table/partition_columns.h"
#include "burnkit/partition_table/partition_table_validate.h"
#include "burnkit/partition_table/whitespace_trim.h"

namespace burnkit {

namespace {

constexpr uint32_t FIRST_OFFSET = 0x9000;
constexpr uint32_t APP_ALIGNMENT = 0x10000;
constexpr uint32_t DATA_ALIGNMENT = 4;

// Raised to the alignment, modulo 2^32 like every offset sum.
uint32_t align_up(uint32_t offset, uint32_t alignment) {
    // For example, offset 0x9018 with alignment 0x10000 leaves rest 0x9018 and rounds up to
    // 0x10000.
    const uint32_t rest = offset % alignment;
    return rest == 0 ? offset : offset + (alignment - rest);
}

std::string unknown_sub_type_help() {
    return fmt::format(
        "the following sub-types are supported:\n    {} for data partitions\n    {} for app partitions\n"
        "    0x00-0xFE for custom partitions\n\n",
        supported_sub_types(CoreType::Data), supported_sub_types(CoreType::App));
}

common::Unexpected<PartitionTableError> csv_failure(std::string message, std::size_t line, const std::string& text) {
    return common::unexpected(PartitionTableError(csv_error_new(CsvReadError{std::move(message), line}, text)));
}

}  // namespace

CSVError csv_error_new(CsvReadError error, std::string source) {
    const SourceSpan span = line_to_span(source, error.line.value_or(1));
    // Only this exact message gets the "Unknown sub-type" label and the list of supported
    // subtypes. Any other message becomes the label itself, with empty help.
    const bool unknown_sub_type = error.message == UNKNOWN_SUB_TYPE_MESSAGE;
    std::string hint = unknown_sub_type ? "Unknown sub-type" : error.message;
    std::string help = unknown_sub_type ? unknown_sub_type_help() : "";
    return {std::move(source), span, std::move(hint), std::move(error), std::move(help)};
}

common::Result<PartitionTable, PartitionTableError> partition_table_from_csv(std::string text) {
    const std::string_view trimmed = trim_whitespace(text);
    // This is the number of bytes trimmed from the front, which maps record offsets within the
    // trimmed text back into the full text.
    const std::size_t skipped = static_cast<std::size_t>(trimmed.data() - text.data());
    std::vector<Partition> partitions;
    uint32_t running_offset = FIRST_OFFSET;
    std::size_t line = 1;
    std::size_t counted_to = 0;
    const std::vector<CsvRecord> records = read_csv_records(trimmed);
    for (const CsvRecord& record : records) {
        const std::size_t start = skipped + record.offset;
        line += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                    text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
        counted_to = start;
        // Every record must have as many fields as the first one.
        const std::size_t expected = records.front().fields.size();
        if (record.fields.size() != expected) {
            return csv_failure(fmt::format("record has {} fields, but the previous record has {} fields",
                                           record.fields.size(), expected),
                               line, text);
        }
        auto read = deserialize_partition(record.fields);
        if (!read) return csv_failure(std::move(read).error(), line, text);
        const bool app = read->ty == PartitionType(CoreType::App);
        // An explicit offset is used as given, without alignment. For example, a data row at
        // 0x9000 of size 0x6000 moves the running offset to 0xF000, and a following app with an
        // empty offset lands at 0x10000.
        const uint32_t offset = read->offset.value_or(align_up(running_offset, app ? APP_ALIGNMENT : DATA_ALIGNMENT));
        running_offset = offset + read->size;
        partitions.push_back(
            {read->ty, read->sub_type, offset, read->size, std::move(read->name), read->encrypted, line});
    }
    // Validation runs only after every record has parsed, so a column error on any line is
    // reported before any clash between rows.
    auto checked = partition_table_validate(partitions, text);
    RETURN_IF_ERROR(checked);
    return PartitionTable{std::move(partitions)};
}

}  // namespace burnkit
