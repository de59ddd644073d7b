/*
 * Checks partitions read from CSV against the table's rules, taking error spans from their source
 * lines. Only entries with a line are checked. Each is first checked alone, for a subtype that
 * fits its type and for 64 KiB alignment of apps. Then first_clashing_pair picks at most one pair,
 * which check_pair reports as an overlap or as a repeated name or unique subtype. Last, the table
 * must hold an app. The first failing check is returned and later checks do not run.
 */
#include "burnkit/partition_table/partition_table_validate.h"

#include <algorithm>
#include <optional>

#include "burnkit/partition_table/line_span.h"
#include "burnkit/partition_table/partition_clash.h"

namespace burnkit {

namespace {

constexpr uint32_t APP_ALIGNMENT = 0x10000;

using Check = common::Result<void, PartitionTableError>;

bool sub_type_fits(const PartitionType& ty, const SubType& sub_type) {
    if (std::holds_alternative<AppType>(sub_type)) return ty == PartitionType(CoreType::App);
    if (std::holds_alternative<DataType>(sub_type)) return ty == PartitionType(CoreType::Data);
    // A Custom subtype fits only a custom type. So a Custom subtype under App fails, as does an
    // app subtype under Data.
    return std::holds_alternative<Custom>(ty);
}

bool is_app(const Partition& partition) { return partition.ty == PartitionType(CoreType::App); }

// Entries checked here all have a line.
Check check_entry(const Partition& p, const std::string& source) {
    // The caller passes only entries that have a line.
    const std::size_t line = *p.line;
    if (!sub_type_fits(p.ty, p.sub_type)) {
        return common::unexpected(
            PartitionTableError(InvalidSubTypeError{source, line_to_span(source, line), p.ty, p.sub_type}));
    }
    // For example, offset 0x18000 fails because 0x18000 % 0x10000 is 0x8000.
    if (is_app(p) && p.offset % APP_ALIGNMENT != 0) {
        return common::unexpected(PartitionTableError(UnalignedPartitionError{source, line_to_span(source, line)}));
    }
    return {};
}

Check check_pair(const Partition& a, const Partition& b, const std::string& source) {
    const std::size_t line_a = *a.line;
    const std::size_t line_b = *b.line;
    // Within one pair, an overlap is reported before a repeated name or subtype.
    if (partitions_overlap(a, b)) {
        return common::unexpected(PartitionTableError(overlapping_partitions_error_new(source, line_a, line_b)));
    }
    if (a.name == b.name) {
        return common::unexpected(PartitionTableError(duplicate_partitions_error_new(source, line_a, line_b, "name")));
    }
    // Only subtypes that is_unique_sub_type accepts are barred from repeating. Other subtypes may
    // appear any number of times.
    if (is_unique_sub_type(a.sub_type) && a.sub_type == b.sub_type) {
        return common::unexpected(
            PartitionTableError(duplicate_partitions_error_new(source, line_a, line_b, "sub-type")));
    }
    return {};
}

}  // namespace

OverlappingPartitionsError overlapping_partitions_error_new(const std::string& source, std::size_t line1,
                                                            std::size_t line2) {
    return {source, line_to_span(source, line1), line_to_span(source, line2)};
}

DuplicatePartitionsError duplicate_partitions_error_new(const std::string& source, std::size_t line1, std::size_t line2,
                                                        std::string_view ty) {
    return {source, line_to_span(source, line1), line_to_span(source, line2), ty};
}

common::Result<void, PartitionTableError> partition_table_validate(const std::vector<Partition>& partitions,
                                                                   const std::string& source) {
    // These pointers point into partitions, which must outlive this vector. Indices from
    // first_clashing_pair refer to this list, not to partitions.
    std::vector<const Partition*> lined;
    for (const Partition& p : partitions) {
        if (p.line) lined.push_back(&p);
    }
    for (const Partition* p : lined) {
        auto entry = check_entry(*p, source);
        RETURN_IF_ERROR(entry);
    }
    // At most one pair is examined. If check_pair finds nothing wrong with it, validation moves on
    // to the app check.
    if (const auto clash = first_clashing_pair(lined)) {
        auto pair = check_pair(*lined[clash->first], *lined[clash->second], source);
        RETURN_IF_ERROR(pair);
    }
    if (std::none_of(lined.begin(), lined.end(), [](const Partition* p) { return is_app(*p); })) {
        return common::unexpected(PartitionTableError(NoAppError{source}));
    }
    return {};
}

}  // namespace burnkit
