/*
 * Checks how a Report turns an error into text: display_text gives only the top message, while
 * debug_text gives the full rendering with the diagnostic code, the cause chain, a source excerpt
 * with underlined labels, and help. Most errors come from parsing small partition-table CSVs
 * derived from TABLE, so the line numbers, excerpts and spans in the expected text follow from
 * that CSV's layout. A ContextError puts a new message on top, yet diagnostic() still gives the
 * wrapped error's code and labels, and the wrapped message moves into the cause chain.
 * write_report and renderer().render are also called directly to check when colour escapes appear
 * and how spans are clamped and measured.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "burnkit/errors/report.h"
#include "burnkit/partition_table/partition_table_csv.h"

namespace {

using namespace burnkit;

const std::string TABLE =
    "# Name, Type, SubType, Offset, Size\n"
    "nvs, data, nvs, 0x9000, 0x6000,\n"
    "phy, data, ota_0, 0xf000, 0x1000,\n"
    "factory, app, factory, 0x10000, 1M,\n";

// Calls error() on the parse result without checking it, so it must only be given CSV that fails
// to parse.
PartitionTableError read_error(const std::string& csv) { return partition_table_from_csv(csv).error(); }

Error invalid_sub_type() { return Error::MalformedPartitionTable{read_error(TABLE)}; }

// Byte 0x1b starts every ANSI escape sequence, so its presence is used as the sign that colour was
// added.
bool has_escape(const std::string& text) { return text.find('\x1b') != std::string::npos; }

std::string read_all(std::FILE* file) {
    // write_report leaves the file position at the end of what it wrote, so the file is rewound
    // before reading it back byte by byte until EOF.
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
}

TEST(ReportTexts, DisplayTextIsTheMessageAloneDebugIsTheFullRendering) {
    const Report report(invalid_sub_type());
    EXPECT_EQ(display_text(report), "Invalid subtype for type");
    // The help line ends with whatever supported_sub_types(CoreType::Data) returns, so this
    // expectation follows that list instead of spelling it out.
    EXPECT_EQ(debug_text(report),
              "burnkit::partition_table::invalid_type\n"
              "\n"
              "  × Invalid subtype for type\n"
              "\n"
              "   ╭─[3:2]\n"
              " 2 │ nvs, data, nvs, 0x9000, 0x6000,\n"
              " 3 │ phy, data, ota_0, 0xf000, 0x1000,\n"
              "   ·  ───────────────┬────────────────\n"
              "   ·                 ╰── 'ota_0' is not a valid subtype for 'data'\n"
              " 4 │ factory, app, factory, 0x10000, 1M,\n"
              "   ╰────\n"
              "\n"
              "  help: 'data' supports the following subtypes: " +
                  supported_sub_types(CoreType::Data) + "\n");
}

TEST(ReportTexts, CausesAndMultiLineHelpAreRendered) {
    std::string table = TABLE;
    // Replacing ota_0 with 16 makes the subtype column fail at the CSV level instead of the type
    // check. The result is a malformed-table error that carries the CSV error as its cause, unlike
    // the invalid-subtype error in the test above.
    table.replace(table.find("ota_0"), 5, "16");
    const Report report(Error::MalformedPartitionTable{read_error(table)});
    const std::string text = debug_text(report);
    EXPECT_EQ(display_text(report), "Malformed partition table");
    EXPECT_NE(text.find("burnkit::partition_table::mallformed"), std::string::npos);
    EXPECT_NE(text.find("  ╰─▶ CSV error on line 3: data did not match any variant of untagged enum SubType\n"),
              std::string::npos);
    EXPECT_NE(text.find(" 3 │ phy, data, 16, 0xf000, 0x1000,\n"), std::string::npos);
    EXPECT_NE(text.find("╰── Unknown sub-type\n"), std::string::npos);
    // Multi-line help continues on lines indented to line up under the text after "help:", and the
    // next check shows that a blank line separates its paragraphs.
    EXPECT_NE(text.find("  help: the following sub-types are supported:\n            'ota', "), std::string::npos);
    EXPECT_NE(text.find("            0x00-0xFE for custom partitions\n\n        See the espressif documentation"),
              std::string::npos);
}

TEST(ReportContext, MessageOutsideTheErrorsFacts) {
    // Adding an ota row at 0xf800 and renaming phy's subtype to phy leaves overlap as the only
    // fault: phy covers 0xf000 up to 0x10000, and 0xf800 lies inside that range.
    std::string table = TABLE + "ota, data, ota, 0xf800, 0x1000,\n";
    table.replace(table.find("ota_0"), 5, "phy");
    const Report report(ContextError{"Failed to parse partition table", read_error(table)});
    EXPECT_EQ(display_text(report), "Failed to parse partition table");
    EXPECT_EQ(diagnostic(report).code, "burnkit::partition_table::overlapping");
    ASSERT_TRUE(diagnostic(report).labels);
    // The overlap error has one label on each of the two partitions involved, and their texts are
    // checked below.
    EXPECT_EQ(diagnostic(report).labels->size(), 2u);
    // The cause chain of a context report starts with the wrapped error's own message.
    EXPECT_EQ(cause_chain(cause(report)), std::vector<std::string>{"Overlapping partitions"});
    const std::string text = debug_text(report);
    EXPECT_NE(text.find("  × Failed to parse partition table\n  ╰─▶ Overlapping partitions\n"), std::string::npos);
    EXPECT_NE(text.find(" 3 │ phy, data, phy, 0xf000, 0x1000,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("╰── This partition\n"), std::string::npos);
    EXPECT_NE(text.find("╰── overlaps with this partition"), std::string::npos);
}

TEST(ReportContext, AroundAnErrorWithItsOwnCauses) {
    const Report report(ContextError{
        "Failed to open serial port /dev/ttyUSB0",
        Error(ConnectionError(ConnectionError::Serial{serial::Error::io(serial::IoKind::PermissionDenied, "denied")}))});
    EXPECT_EQ(display_text(report), "Failed to open serial port /dev/ttyUSB0");
    EXPECT_EQ(diagnostic(report).code, "burnkit::serial_error");
    // The wrapped connection error brings its own nested causes, so the chain has three entries:
    // the connection message, the serial IO message, and the IO description "denied".
    EXPECT_EQ(cause_chain(cause(report)),
              (std::vector<std::string>{"Error while connecting to device", "IO error while using serial port: denied",
                                        "denied"}));
}

TEST(ReportStandalone, NoOtadataAndMissingTable) {
    const Report no_otadata = no_otadata_error_report();
    EXPECT_EQ(display_text(no_otadata), "No otadata partition was found");
    // Errors without source text render only the code line, the message and optional help, with no
    // excerpt.
    EXPECT_EQ(debug_text(no_otadata),
              "burnkit::partition_table::no_otadata\n\n"
              "  × No otadata partition was found\n\n"
              "  help: Partition table must contain an otadata partition when trying to erase it\n");
    const Report missing(MissingPartitionTable{});
    EXPECT_EQ(display_text(missing), "Missing partition table");
    EXPECT_EQ(debug_text(missing), "burnkit::partition_table::missing_partition_table\n\n  × Missing partition table\n");
}

TEST(ReportStandalone, PlainIoErrorAndIoErrorInContext) {
    const serial::IoError denied{serial::IoKind::PermissionDenied, "Permission denied"};
    const Report plain(denied);
    EXPECT_EQ(display_text(plain), "Permission denied");
    // A plain IoError has no diagnostic code and no cause, so its debug text has no code header
    // line, only the "×" message line.
    EXPECT_EQ(diagnostic(plain).code, std::nullopt);
    EXPECT_FALSE(cause(plain));
    EXPECT_EQ(debug_text(plain), "  × Permission denied\n");

    const Report context(ContextError{"Failed to open partition table", denied});
    EXPECT_EQ(display_text(context), "Failed to open partition table");
    // Wrapping the IoError in context does not give it a code; its message appears only as the
    // single cause.
    EXPECT_EQ(diagnostic(context).code, std::nullopt);
    EXPECT_EQ(cause_chain(cause(context)), std::vector<std::string>{"Permission denied"});
}

TEST(ReportColour, OnlyForTerminals) {
    const Report report(invalid_sub_type());
    EXPECT_FALSE(has_escape(debug_text(report)));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A temporary file is not a terminal, so write_report writes exactly the uncoloured debug
    // text.
    write_report(file, report);
    EXPECT_EQ(read_all(file), debug_text(report));
    std::fclose(file);

    const ReportContent content{display_text(report), diagnostic(report), {}};
    // Passing true to render asks for colour directly, without any terminal check.
    EXPECT_TRUE(has_escape(report.renderer().render(content, true)));
}

TEST(ReportRendering, SpansOfAnyShapeStayInsideTheText) {
    struct Case {
        std::string source;
        SourceSpan span;
        std::string expected;
    };
    // Each case wraps an UnalignedPartitionError around a chosen source and span, replaces the
    // label text with "here", and renders without colour. In "名字,x", each of the first two
    // characters takes 3 bytes in UTF-8, so byte 7 is x and the caret sits at column 3. The tab at
    // the start of a line widens to 4 columns.
    const Case cases[] = {
        // Past the end: clamped to the end of the text.
        {"a,b\n", {100, 5}, " 2 │\n   · ┬\n   · ╰── here\n"},
        // Longer than the text.
        {"abc", {1, 1000}, " 1 │ abc\n   ·  ┬─\n   ·  ╰── here\n"},
        // Empty span.
        {"abc", {2, 0}, " 1 │ abc\n   ·   ┬\n   ·   ╰── here\n"},
        // Over two lines: both underlined, label under the second.
        {"ab\ncd\n", {1, 3}, " 1 │ ab\n   ·  ─\n 2 │ cd\n   · ┬\n   · ╰── here\n"},
        // Tabs widen, wide characters count as one column each.
        {"\tx\n", {1, 1}, " 1 │     x\n   ·     ┬\n   ·     ╰── here\n"},
        {"名字,x\n", {7, 1}, " 1 │ 名字,x\n   ·    ┬\n   ·    ╰── here\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const Report report(ContextError{"m", PartitionTableError(UnalignedPartitionError{c.source, c.span})});
        Diagnostic facts = diagnostic(report);
        // front() assumes the unaligned-partition diagnostic always has at least one label, and
        // only its text is changed.
        facts.labels->front().text = "here";
        const std::string text = report.renderer().render({"m", facts, {}}, false);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
}

}  // namespace
