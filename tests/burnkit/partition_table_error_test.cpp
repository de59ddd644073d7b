/*
 * Tests how each PartitionTableError kind presents itself: display text, diagnostic code, labelled
 * byte spans, whether source text is attached, help, cause and a debug form. Errors come either
 * from reading CSV that fails or from building a kind directly. labels_of flattens the
 * diagnostic's labels into Label values that gtest can compare as vectors. The first test has one
 * case per kind, so every kind's output is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "burnkit/partition_table/partition_table_csv.h"
#include "burnkit/errors/partition_table_error.h"

namespace {

using namespace burnkit;

const std::string SOURCE = "nvs, data, nvs, 0x9000, 0x6000,\nfactory, app, factory, 0x10000, 1M,\n";
constexpr SourceSpan LINE1{1, 30};
constexpr SourceSpan LINE2{33, 35};

// A comparable copy of one label; the defaulted == lets whole label vectors be compared.
struct Label {
    std::string text;
    std::size_t offset;
    std::size_t length;
    bool operator==(const Label&) const = default;
};

// Errors with no labels give an empty vector, matching cases that expect {}.
std::vector<Label> labels_of(const PartitionTableError& error) {
    std::vector<Label> labels;
    for (const LabeledSpan& label : diagnostic(error).labels.value_or(std::vector<LabeledSpan>{})) {
        labels.push_back({label.text, label.span.offset, label.span.length});
    }
    return labels;
}

// The error of reading a CSV text that fails.
PartitionTableError read_error(const std::string& csv) { return partition_table_from_csv(csv).error(); }

TEST(PartitionTableErrorTexts, DisplayCodeLabelsAndSource) {
    struct Case {
        PartitionTableError error;
        std::string display;
        std::string code;
        std::vector<Label> labels;
        bool has_source;
    };
    const std::string bad_type = "nvs, data, nvs, 0x9000, 0x6000,\nfactory, bogus, factory, 0x10000, 1M,\n";
    const Case cases[] = {
        {read_error(bad_type), "Malformed partition table", "burnkit::partition_table::mallformed",
         {{"invalid partition type", 33, 37}}, true},
        {read_error(SOURCE + "x, app, ota_0, 0x10000, 4,\n"), "Overlapping partitions",
         "burnkit::partition_table::overlapping",
         {{"This partition", 33, 35}, {"overlaps with this partition", 69, 26}}, true},
        {read_error(SOURCE + "nvs2, data, nvs, 0x9000000, 4,\n"), "Duplicate partitions",
         "burnkit::partition_table::duplicate",
         {{"This partition", 1, 31}, {"has the same sub-type as this partition", 69, 30}}, true},
        {read_error("phy, data, ota_0, 0xf000, 0x1000,\n"), "Invalid subtype for type",
         "burnkit::partition_table::invalid_type", {{"'ota_0' is not a valid subtype for 'data'", 1, 33}}, true},
        {read_error("nvs, data, nvs, 0x9000, 0x6000,\n"), "No app partition was found",
         "burnkit::partition_table::no_app", {}, true},
        {read_error("factory, app, factory, 0x18000, 1M,\n"), "Unaligned partition",
         "burnkit::partition_table::unaligned", {{"App partition is not aligned to 64k (0x10000)", 1, 35}}, true},
        {LengthNotMultipleOf32{}, "Partition table length not a multiple of 32",
         "burnkit::partition_table::invalid_length", {}, false},
        {InvalidChecksum{}, "Checksum invalid", "burnkit::partition_table::invalid_checksum", {}, false},
        {NoEndMarker{}, "No end marker found", "burnkit::partition_table::no_end_marker", {}, false},
        {InvalidPartitionTable{}, "Invalid partition table", "burnkit::partition_table::invalid_partition_table", {},
         false},
        {MissingPartitionTable{}, "Missing partition table", "burnkit::partition_table::missing_partition_table", {},
         false},
        {TooManyPartitions{96}, "Partition table has 96 entries, but at most 95 fit in its binary form",
         "burnkit::partition_table::too_many_partitions", {}, false},
    };
    // The cases must match the number of alternatives in Kind, so a new kind without a case fails
    // here.
    ASSERT_EQ(std::size(cases), std::variant_size_v<PartitionTableError::Kind>);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(display_text(c.error), c.display);
        EXPECT_EQ(diagnostic(c.error).code, c.code);
        EXPECT_EQ(labels_of(c.error), c.labels);
        EXPECT_EQ(diagnostic(c.error).source_text.has_value(), c.has_source);
    }
}

// The diagnostic's help is the record's own help followed by a fixed guide text. An empty record
// help leaves the guide at the start.
TEST(PartitionTableErrorTexts, CsvHelpFollowsTheRecordsHelp) {
    const std::string guide = "See the espressif documentation for information on the partition table format:\n\nhttps://";
    const auto help_of = [](std::string record_help) {
        return *diagnostic(PartitionTableError(CSVError{SOURCE, LINE1, "Unknown sub-type", {}, std::move(record_help)}))
                    .help;
    };
    // rfind with position 0 can only match at the start, so == 0 tests for a prefix.
    EXPECT_EQ(help_of("").rfind(guide, 0), 0u);
    EXPECT_EQ(help_of("use ota_0\n\n").rfind("use ota_0\n\n" + guide, 0), 0u);
    EXPECT_NE(help_of("").find("partition-tables.html#creating-custom-tables"), std::string::npos);
}

// The help depends only on the partition type; the same DataType::Nvs sub-type is given in all
// three cases.
TEST(PartitionTableErrorTexts, InvalidSubTypeHelpListsTheTypesSubtypes) {
    const std::pair<PartitionType, std::string> cases[] = {
        {CoreType::App, "'app' supports the following subtypes: 'factory', 'ota_0' through 'ota_15', and 'test'"},
        {CoreType::Data, "'data' supports the following subtypes: " + supported_sub_types(CoreType::Data)},
        {Custom{0x40}, "'0x40' supports the following subtypes: 0x00-0xFE"},
    };
    for (const auto& [type, help] : cases) {
        EXPECT_EQ(diagnostic(PartitionTableError(InvalidSubTypeError{SOURCE, LINE1, type, DataType::Nvs})).help, help);
    }
}

// A CSVError's cause is its reader error, listed by message in cause_chain. Other kinds such as
// NoAppError have none.
TEST(PartitionTableErrorTexts, OnlyCsvHasACause) {
    const PartitionTableError csv = CSVError{SOURCE, LINE1, "hint", CsvReadError{"unexpected quote", std::nullopt}, ""};
    EXPECT_EQ(cause_chain(cause(csv)), std::vector<std::string>{"unexpected quote"});
    EXPECT_FALSE(cause(PartitionTableError(NoAppError{SOURCE})));
}

// The debug form wraps the record's fields in the variant's name. An optional line prints as
// Some(1), and Custom{64} prints in decimal.
TEST(PartitionTableErrorDebugForm, RecordsInsideVariants) {
    const std::pair<PartitionTableError, std::string> cases[] = {
        {CSVError{"a,b\n", {1, 2}, "bad", CsvReadError{"oops", 1}, ""},
         R"(Csv(CSVError { source: "a,b\n", err_span: SourceSpan { offset: 1, length: 2 }, hint: "bad", )"
         R"(error: CsvReadError { message: "oops", line: Some(1) }, help: "" }))"},
        {DuplicatePartitionsError{"x", {0, 1}, {2, 3}, "name"},
         R"(Duplicate(DuplicatePartitionsError { source_code: "x", partition1_span: SourceSpan { offset: 0, )"
         R"(length: 1 }, partition2_span: SourceSpan { offset: 2, length: 3 }, ty: "name" }))"},
        {InvalidSubTypeError{"x", {0, 1}, Custom{64}, AppType::Factory},
         R"(InvalidSubType(InvalidSubTypeError { source_code: "x", span: SourceSpan { offset: 0, length: 1 }, )"
         R"(ty: Custom(64), sub_type: App(Factory) }))"},
        {NoAppError{"x"}, R"(NoApp(NoAppError { source_code: "x" }))"},
        {NoEndMarker{}, "NoEndMarker(NoEndMarker)"},
    };
    for (const auto& [error, debug] : cases) EXPECT_EQ(debug_text(error), debug);
}

// These errors are checked on their own rather than through a wrapping PartitionTableError.
// MissingPartitionTable carries no help.
TEST(StandaloneReportErrors, NoOtadataAndMissingTable) {
    EXPECT_EQ(display_text(NoOtadataError{}), "No otadata partition was found");
    EXPECT_EQ(diagnostic(NoOtadataError{}).code, "burnkit::partition_table::no_otadata");
    EXPECT_EQ(diagnostic(NoOtadataError{}).help,
              "Partition table must contain an otadata partition when trying to erase it");
    EXPECT_EQ(display_text(MissingPartitionTable{}), "Missing partition table");
    EXPECT_EQ(diagnostic(MissingPartitionTable{}).code, "burnkit::partition_table::missing_partition_table");
    EXPECT_FALSE(diagnostic(MissingPartitionTable{}).help);
}

}  // namespace
