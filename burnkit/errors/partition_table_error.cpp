/*
 * Maps each partition table failure to an ErrorFacts record through one describe overload per
 * payload type. The record holds display text, a debug form, a diagnostic (code, help, source
 * text, labelled spans) and an optional cause. The public display_text, debug_text, cause and
 * diagnostic each describe the whole error and keep one field, so every query rebuilds the full
 * record. Failures found in CSV text carry that text and spans, which the renderer underlines;
 * failures in binary tables carry neither. MissingPartitionTable and NoOtadataError also have
 * functions of their own, so a report can hold them directly.
 */
#include "burnkit/errors/partition_table_error.h"

#include <fmt/format.h>

#include "burnkit/errors/debug_form.h"
#include "burnkit/errors/error_facts.h"
#include "common/debug_quote.h"

namespace burnkit {

namespace {

// Joined to a CSV error's help with no separator, so any spacing before the guide has to come from
// that help text.
constexpr std::string_view FORMAT_GUIDE =
    "See the espressif documentation for information on the partition table format:\n\n"
    "https://docs.espressif.com/projects/esp-idf/en/latest/esp32/api-guides/partition-tables.html"
    "#creating-custom-tables";

std::string quoted(const std::string& text) { return common::debug_quote(text); }

// Pairs a field name with the span's own debug text for use inside a debug record.
DebugField span_field(std::string_view name, const SourceSpan& span) { return {name, debug_text(span)}; }

// The record's debug form inside the variant's.
std::string debug_variant(std::string_view variant, std::string_view record,
                          std::initializer_list<DebugField> fields) {
    // For example, debug_variant("NoApp", "NoAppError", fields) gives a tuple named NoApp whose
    // single element is the NoAppError record.
    return debug_tuple(variant, debug_record(record, fields));
}

// The facts of a record without fields: its name is its variant's and its debug form's.
ErrorFacts bare(std::string_view name, std::string display, std::string code) {
    const std::string debug(name);
    // Repeats the name inside itself to keep the variant-around-record shape: InvalidChecksum
    // debugs as InvalidChecksum(InvalidChecksum). The diagnostic carries only the code.
    return {std::move(display), debug_tuple(debug, debug), {.code = std::move(code)}};
}

std::string valid_sub_types(const PartitionType& ty) {
    // A core type lists its own subtypes. Any other partition type accepts the whole range, so the
    // help gives the range instead.
    if (const auto* core = std::get_if<CoreType>(&ty)) return supported_sub_types(*core);
    return "0x00-0xFE";
}

// The only describe that sets a cause, made from the address of the payload's CsvReadError. It has
// a single label: the hint text over the refused span.
ErrorFacts describe(const CSVError& e) {
    return {"Malformed partition table",
            debug_variant("Csv", "CSVError",
                          {{"source", quoted(e.source)},
                           span_field("err_span", e.err_span),
                           {"hint", quoted(e.hint)},
                           {"error", debug_text(e.error)},
                           {"help", quoted(e.help)}}),
            {.code = "burnkit::partition_table::mallformed",
             .help = e.help + std::string(FORMAT_GUIDE),
             .source_text = e.source,
             .labels = std::vector<LabeledSpan>{{e.hint, e.err_span}}},
            ErrorCause{&e.error}};
}

// The two labels read as one sentence across the two spans: "This partition" under the first,
// "overlaps with this partition" under the second.
ErrorFacts describe(const OverlappingPartitionsError& e) {
    return {"Overlapping partitions",
            debug_variant("Overlapping", "OverlappingPartitionsError",
                          {{"source_code", quoted(e.source_code)},
                           span_field("partition1_span", e.partition1_span),
                           span_field("partition2_span", e.partition2_span)}),
            {.code = "burnkit::partition_table::overlapping",
             .source_text = e.source_code,
             .labels = std::vector<LabeledSpan>{{"This partition", e.partition1_span},
                                                {"overlaps with this partition", e.partition2_span}}}};
}

// The second label names the repeated field, for example "has the same name as this partition".
ErrorFacts describe(const DuplicatePartitionsError& e) {
    return {"Duplicate partitions",
            debug_variant("Duplicate", "DuplicatePartitionsError",
                          {{"source_code", quoted(e.source_code)},
                           span_field("partition1_span", e.partition1_span),
                           span_field("partition2_span", e.partition2_span),
                           {"ty", common::debug_quote(e.ty)}}),
            {.code = "burnkit::partition_table::duplicate",
             .source_text = e.source_code,
             .labels = std::vector<LabeledSpan>{
                 {"This partition", e.partition1_span},
                 {"has the same " + std::string(e.ty) + " as this partition", e.partition2_span}}}};
}

ErrorFacts describe(const InvalidSubTypeError& e) {
    // Computed once because both the help and the label quote the type's display text.
    const std::string ty = display_text(e.ty);
    return {"Invalid subtype for type",
            debug_variant("InvalidSubType", "InvalidSubTypeError",
                          {{"source_code", quoted(e.source_code)},
                           span_field("span", e.span),
                           {"ty", debug_text(e.ty)},
                           {"sub_type", debug_text(e.sub_type)}}),
            {.code = "burnkit::partition_table::invalid_type",
             .help = "'" + ty + "' supports the following subtypes: " + valid_sub_types(e.ty),
             .source_text = e.source_code,
             .labels = std::vector<LabeledSpan>{
                 {"'" + display_text(e.sub_type) + "' is not a valid subtype for '" + ty + "'", e.span}}}};
}

// The source text passes through as an optional, and debug prints None when it is absent. No
// labels are set, so the renderer never draws a snippet for this error.
ErrorFacts describe(const NoAppError& e) {
    return {"No app partition was found",
            debug_variant("NoApp", "NoAppError", {{"source_code", e.source_code ? quoted(*e.source_code) : "None"}}),
            {.code = "burnkit::partition_table::no_app",
             .help = "Partition table must contain a factory or ota app partition",
             .source_text = e.source_code}};
}

// Variant and record share one name here, so the debug form repeats it on both levels.
ErrorFacts describe(const UnalignedPartitionError& e) {
    return {"Unaligned partition",
            debug_variant("UnalignedPartitionError", "UnalignedPartitionError",
                          {{"source_code", quoted(e.source_code)}, span_field("span", e.span)}),
            {.code = "burnkit::partition_table::unaligned",
             .source_text = e.source_code,
             .labels = std::vector<LabeledSpan>{{"App partition is not aligned to 64k (0x10000)", e.span}}}};
}

ErrorFacts describe(const LengthNotMultipleOf32&) {
    return bare("LengthNotMultipleOf32", "Partition table length not a multiple of 32",
                "burnkit::partition_table::invalid_length");
}

ErrorFacts describe(const InvalidChecksum&) {
    return bare("InvalidChecksum", "Checksum invalid", "burnkit::partition_table::invalid_checksum");
}

ErrorFacts describe(const NoEndMarker&) {
    return bare("NoEndMarker", "No end marker found", "burnkit::partition_table::no_end_marker");
}

ErrorFacts describe(const InvalidPartitionTable&) {
    return bare("InvalidPartitionTable", "Invalid partition table",
                "burnkit::partition_table::invalid_partition_table");
}

ErrorFacts describe(const MissingPartitionTable&) {
    return bare("MissingPartitionTable", "Missing partition table",
                "burnkit::partition_table::missing_partition_table");
}

ErrorFacts describe(const TooManyPartitions& e) {
    // With 100 entries this reads "Partition table has 100 entries, but at most 95 fit in its
    // binary form". There is no help and no source text.
    return {fmt::format("Partition table has {} entries, but at most {} fit in its binary form", e.count,
                        MAX_PARTITIONS),
            debug_variant("TooManyPartitions", "TooManyPartitions", {{"count", std::to_string(e.count)}}),
            {.code = "burnkit::partition_table::too_many_partitions"}};
}

ErrorFacts describe(const PartitionTableError& error) {
    // Overload resolution picks a describe by payload type, so every alternative of Kind needs its
    // own overload or this fails to compile.
    return std::visit([](const auto& kind) { return describe(kind); }, error.kind);
}

}  // namespace

std::string display_text(const PartitionTableError& error) { return describe(error).display; }
std::string debug_text(const PartitionTableError& error) { return describe(error).debug; }
std::optional<ErrorCause> cause(const PartitionTableError& error) { return describe(error).cause; }
Diagnostic diagnostic(const PartitionTableError& error) { return describe(error).diagnostic; }

std::string display_text(const MissingPartitionTable& error) { return describe(error).display; }
// Unlike the tuple form that describe gives this payload inside a PartitionTableError, the
// standalone debug text is the bare name.
std::string debug_text(const MissingPartitionTable&) { return "MissingPartitionTable"; }
Diagnostic diagnostic(const MissingPartitionTable& error) { return describe(error).diagnostic; }

std::string display_text(const NoOtadataError&) { return "No otadata partition was found"; }
std::string debug_text(const NoOtadataError&) { return "NoOtadataError"; }
Diagnostic diagnostic(const NoOtadataError&) {
    // Built directly rather than through describe, and it carries neither source text nor labels.
    return {.code = "burnkit::partition_table::no_otadata",
            .help = "Partition table must contain an otadata partition when trying to erase it"};
}

}  // namespace burnkit
