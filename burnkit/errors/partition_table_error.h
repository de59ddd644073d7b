#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "burnkit/errors/csv_read_error.h"
#include "burnkit/errors/diagnostic.h"
#include "burnkit/types/partition_types.h"

namespace burnkit {

// The CSV reader refused a line of the table's text.
struct CSVError {
    std::string source;
    SourceSpan err_span;
    std::string hint;
    CsvReadError error;
    std::string help;
};

// Two partitions of a CSV table share flash space.
struct OverlappingPartitionsError {
    std::string source_code;
    SourceSpan partition1_span;
    SourceSpan partition2_span;
};

// Two partitions of a CSV table repeat a field that must be unique.
struct DuplicatePartitionsError {
    std::string source_code;
    SourceSpan partition1_span;
    SourceSpan partition2_span;
    std::string_view ty;  // the repeated field: "name" or "sub-type"
};

// A partition's subtype belongs to another type.
struct InvalidSubTypeError {
    std::string source_code;
    SourceSpan span;
    PartitionType ty;
    SubType sub_type;
};

// A table without an application partition; only a table read from CSV has a source text.
struct NoAppError {
    std::optional<std::string> source_code;
};

// An application partition off a 64 KiB boundary.
struct UnalignedPartitionError {
    std::string source_code;
    SourceSpan span;
};

// Binary table whose length is not a multiple of 32.
struct LengthNotMultipleOf32 {};
// Binary table whose MD5 row does not match.
struct InvalidChecksum {};
// Binary table without an end marker.
struct NoEndMarker {};
// Bytes that are neither a binary nor a CSV table.
struct InvalidPartitionTable {};
// A partition table was needed and none was given.
struct MissingPartitionTable {};
// The most entries that the 0xC00-byte binary form holds (with its MD5 row).
inline constexpr std::size_t MAX_PARTITIONS = 95;
// A table with more entries than its binary form has room for.
struct TooManyPartitions {
    std::size_t count = 0;
};

// A failure to read or check a partition table; the variant names follow the payload records.
class PartitionTableError {
public:
    using Kind = std::variant<CSVError, OverlappingPartitionsError, DuplicatePartitionsError, InvalidSubTypeError,
                              NoAppError, UnalignedPartitionError, LengthNotMultipleOf32, InvalidChecksum,
                              NoEndMarker, InvalidPartitionTable, MissingPartitionTable, TooManyPartitions>;

    template <class K>
        requires std::is_constructible_v<Kind, K&&> &&
                 (!std::is_same_v<std::remove_cvref_t<K>, PartitionTableError>)
    PartitionTableError(K&& value) : kind(std::forward<K>(value)) {}

    Kind kind;
};

std::string display_text(const PartitionTableError& error);
std::string debug_text(const PartitionTableError& error);
// The CSV reader's error for Csv, else none.
std::optional<ErrorCause> cause(const PartitionTableError& error);
Diagnostic diagnostic(const PartitionTableError& error);

// "Missing partition table", also on its own as a report.
std::string display_text(const MissingPartitionTable& error);
std::string debug_text(const MissingPartitionTable& error);
Diagnostic diagnostic(const MissingPartitionTable& error);

// Erasing the otadata partition was asked of a table that has none.
struct NoOtadataError {};

std::string display_text(const NoOtadataError& error);
std::string debug_text(const NoOtadataError& error);
Diagnostic diagnostic(const NoOtadataError& error);

}  // namespace burnkit
