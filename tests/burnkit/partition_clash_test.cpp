/*
 * Checks first_clashing_pair against a plain pair-by-pair reference on thousands of random
 * partition tables, covering overlaps, duplicate names and repeated unique sub types. It also
 * loads a CSV table of 20001 partitions and shows that adding one duplicate name makes loading
 * fail with "Duplicate partitions".
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "burnkit/partition_table/partition_clash.h"
#include "burnkit/partition_table/partition_table_csv.h"

namespace {

using namespace burnkit;

// Every pair in order, the way the checks are defined.
std::optional<std::pair<std::size_t, std::size_t>> first_clash_pair_by_pair(const std::vector<const Partition*>& ps) {
    // Scans pairs with i < j in lexicographic order and returns the first pair that overlaps,
    // shares a name, or shares a sub type that must be unique; it returns nullopt when no pair
    // clashes.
    for (std::size_t i = 0; i < ps.size(); ++i) {
        for (std::size_t j = i + 1; j < ps.size(); ++j) {
            const Partition& a = *ps[i];
            const Partition& b = *ps[j];
            if (partitions_overlap(a, b) || a.name == b.name || (is_unique_sub_type(a.sub_type) && a.sub_type == b.sub_type)) {
                return std::pair{i, j};
            }
        }
    }
    return std::nullopt;
}

TEST(PartitionClash, AgreesWithEveryPairInOrder) {
    // The fixed seed makes every round reproducible from its SCOPED_TRACE number.
    std::mt19937 random(11);
    const SubType sub_types[] = {DataType::Fat, DataType::Spiffs, DataType::Nvs, AppType::Ota0, Custom{3}};
    // Uniform in [0, below - 1]; `below` must be at least 1.
    const auto pick = [&](uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(random); };
    for (int round = 0; round < 3000; ++round) {
        std::vector<Partition> table;
        const std::size_t count = 1 + pick(12);
        for (std::size_t i = 0; i < count; ++i) {
            Partition p;
            // Few offsets and sizes, some wrapping past 2^32 or empty, so that clashes of each kind occur.
            p.offset = pick(4) == 0 ? 0xFFFFFFF0u + pick(16) : pick(64) * 0x100;
            p.size = pick(5) == 0 ? 0 : pick(8) * 0x100 + pick(2) * 0x40;
            // Even rounds draw names from 40 so duplicates are frequent; odd rounds draw from 400
            // so they are rare.
            p.name = fmt::format("n{}", pick(round % 2 == 0 ? 40 : 400));
            // Every third round uses only the first two sub types, making repeats of a sub type
            // likely.
            p.sub_type = sub_types[pick(std::size(sub_types)) % (round % 3 == 0 ? 2 : 5)];
            table.push_back(p);
        }
        // The pointers stay valid because `table` is not changed after this point.
        std::vector<const Partition*> pointers;
        for (const Partition& p : table) pointers.push_back(&p);
        SCOPED_TRACE(round);
        ASSERT_EQ(first_clashing_pair(pointers), first_clash_pair_by_pair(pointers));
    }
}

TEST(PartitionClash, LongTablesAreCheckedAtOnce) {
    std::string csv = "factory, app, factory, 0x10000, 0x10000,\n";
    // Each added entry has an empty offset and a size of 4, with a distinct name.
    for (int i = 0; i < 20000; ++i) csv += fmt::format("p{}, 0x40, 0x00, , 4,\n", i);
    EXPECT_EQ(partition_table_from_csv(csv)->partitions.size(), 20001u);
    // Repeats the last name, so the only clash is between the final two rows.
    csv += "p19999, 0x40, 0x00, , 4,\n";
    const auto duplicate = partition_table_from_csv(csv);
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(display_text(duplicate.error()), "Duplicate partitions");
}

}  // namespace
