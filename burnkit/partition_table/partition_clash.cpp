/*
 * Finds the earliest table entry that clashes with a later one, and then its first partner. A
 * clash is an overlap, a repeated name or a repeated unique subtype. Three passes each give the
 * earliest entry with a later clash of their kind: a backward sweep over a prefix-maximum tree for
 * overlaps, and hash maps for the two keys. The smallest of the three is the pair's first entry,
 * and one linear scan finds the second.
 */
#include "burnkit/partition_table/partition_clash.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace burnkit {

namespace {

uint32_t end_of(const Partition& p) { return p.offset + p.size; }

// Ends at or below the offset (empty or wrapped past 2^32) overlap nothing.
bool is_proper(const Partition& p) { return p.offset < end_of(p); }

bool clash(const Partition& a, const Partition& b) {
    return partitions_overlap(a, b) || a.name == b.name || (is_unique_sub_type(a.sub_type) && a.sub_type == b.sub_type);
}

// Prefix maxima over positions 1..n.
class PrefixMax {
public:
    explicit PrefixMax(std::size_t size) : tree_(size + 1, 0) {}

    void raise(std::size_t position, uint32_t value) {
        // position & (~position + 1) is the lowest set bit, so 6 climbs to 8 and then to 16.
        // Stored values only grow.
        for (; position < tree_.size(); position += position & (~position + 1)) {
            tree_[position] = std::max(tree_[position], value);
        }
    }

    // The largest value at positions 1..count (0 when none).
    uint32_t max_of_first(std::size_t count) const {
        uint32_t result = 0;
        // Each step drops the lowest set bit, so a count of 7 reads the nodes at 7, 6 and 4.
        for (; count > 0; count -= count & (~count + 1)) result = std::max(result, tree_[count]);
        return result;
    }

private:
    std::vector<uint32_t> tree_;
};

// The first entry that overlaps a later one, or the count.
std::size_t first_overlapping(std::span<const Partition* const> partitions) {
    std::vector<uint32_t> starts;
    for (const Partition* p : partitions) {
        if (is_proper(*p)) starts.push_back(p->offset);
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    // Counts the known starts below the value. So rank(end) covers exactly the later entries that
    // start before that end.
    const auto rank = [&](uint32_t value) {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), value) - starts.begin());
    };
    // Walking backwards, the tree holds the later entries: by start, their largest end.
    PrefixMax later_ends(starts.size());
    std::size_t first = partitions.size();
    for (std::size_t i = partitions.size(); i-- > 0;) {
        const Partition& p = *partitions[i];
        if (!is_proper(p)) continue;
        // A later entry that starts below this end and ends above this offset overlaps it. With
        // [0,0x1000) before [0x800,0x1800), the query sees 0x1800 > 0 and marks entry 0.
        if (later_ends.max_of_first(rank(end_of(p))) > p.offset) first = i;
        // The position is rank + 1 because the tree's positions start at 1.
        later_ends.raise(rank(p.offset) + 1, end_of(p));
    }
    return first;
}

// The first entry whose key a later entry repeats, or the count.
template <class Key>
std::size_t first_repeated(std::span<const Partition* const> partitions, Key key) {
    std::unordered_map<decltype(key(*partitions[0])), std::size_t> seen;
    std::size_t first = partitions.size();
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        const auto k = key(*partitions[i]);
        if (!k) continue;
        const auto [at, inserted] = seen.emplace(k, i);
        // The earlier index is kept, so the result is the first entry whose key comes back later.
        if (!inserted) first = std::min(first, at->second);
    }
    return first;
}

}  // namespace

bool partitions_overlap(const Partition& a, const Partition& b) {
    return std::max(a.offset, b.offset) < std::min(end_of(a), end_of(b));
}

bool is_unique_sub_type(const SubType& sub_type) {
    if (std::holds_alternative<AppType>(sub_type)) return true;
    const auto* data = std::get_if<DataType>(&sub_type);
    return data && *data != DataType::Fat && *data != DataType::Spiffs;
}

std::optional<std::pair<std::size_t, std::size_t>> first_clashing_pair(std::span<const Partition* const> partitions) {
    if (partitions.empty()) return std::nullopt;
    // Keys that are absent (0) never repeat.
    const auto name_key = [](const Partition& p) { return std::optional<std::string_view>(p.name); };
    const auto sub_type_key = [](const Partition& p) {
        // A unique subtype maps to (alternative index + 1) * 0x100 + value, which is never 0. Any
        // other subtype gives 0 and is skipped.
        return is_unique_sub_type(p.sub_type) ? (p.sub_type.index() + 1) * 0x100 + value_of(p.sub_type) : 0;
    };
    const std::size_t first = std::min({first_overlapping(partitions), first_repeated(partitions, name_key),
                                        first_repeated(partitions, sub_type_key)});
    // If no pass found anything, first equals the count and this loop does not run.
    for (std::size_t j = first + 1; j < partitions.size(); ++j) {
        if (clash(*partitions[first], *partitions[j])) return std::pair{first, j};
    }
    return std::nullopt;
}

}  // namespace burnkit
