/*
 * Draws a report as text: an optional code line, the message after a cross, one arrow line per
 * cause, a framed source snippet with underlined labelled spans, and then help. Painter adds
 * terminal colour to each styled piece only when colour is on, so the same layout serves terminals
 * and plain output. For the snippet, the source is split into lines and each label's byte span
 * becomes per-line column marks. The lines to show are chosen with context around each mark and
 * printed beside a line-number gutter. RendererFactory hands out renderers with one line of
 * context.
 */
#include "burnkit/errors/report_renderer.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/color.h>
#include <fmt/format.h>

namespace burnkit {

namespace {

constexpr std::size_t TAB_WIDTH = 4;
constexpr std::size_t CONTEXT_LINES = 1;

const fmt::text_style CODE_STYLE = fmt::fg(fmt::terminal_color::red) | fmt::emphasis::bold;
const fmt::text_style ERROR_STYLE = fmt::fg(fmt::terminal_color::red);
const fmt::text_style CAUSE_STYLE = fmt::fg(fmt::terminal_color::yellow);
const fmt::text_style LABEL_STYLE = fmt::fg(fmt::terminal_color::magenta) | fmt::emphasis::bold;
const fmt::text_style HELP_STYLE = fmt::fg(fmt::terminal_color::cyan);

class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}
    std::string operator()(const fmt::text_style& style, std::string_view text) const {
        return colour_ ? fmt::format(style, "{}", text) : std::string(text);
    }

private:
    bool colour_;
};

std::string repeat(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += piece;
    return out;
}

// Later lines of a text indented to sit under its first line; blank lines stay empty.
std::string hang(std::string_view text, std::size_t indent) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        // Continuation lines get the indent unless they are empty, so "a\n\nb" with indent 4
        // becomes "a", "" and "    b".
        if (start > 0 && !line.empty()) out += std::string(indent, ' ');
        out += line;
        if (end == std::string_view::npos) return out;
        out += '\n';
        start = end + 1;
    }
}

// One line of the source: where it starts and its bytes without the line break.
struct SourceLine {
    std::size_t start;
    std::string_view text;
};

std::vector<SourceLine> split_lines(std::string_view source) {
    std::vector<SourceLine> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = source.find('\n', start);
        std::string_view text = source.substr(start, end == std::string_view::npos ? end : end - start);
        // Strips the carriage return of CRLF text. start still counts it, so every offset stays a
        // byte offset into the original text.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        lines.push_back({start, text});
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

std::size_t line_of(const std::vector<SourceLine>& lines, std::size_t offset) {
    const auto after = std::upper_bound(lines.begin(), lines.end(), offset,
                                        [](std::size_t value, const SourceLine& line) { return value < line.start; });
    return static_cast<std::size_t>(after - lines.begin()) - 1;
}

// The screen column at a byte offset of a line: one per code point, tabs expanded.
std::size_t column(std::string_view text, std::size_t offset) {
    std::size_t col = 0;
    for (std::size_t i = 0; i < std::min(offset, text.size()); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes of the 10xxxxxx form add nothing, so a multibyte code point counts as
        // one column.
        if ((byte & 0xC0) == 0x80) continue;
        // A tab counts as TAB_WIDTH columns, matching the fixed-width expansion in expand_tabs.
        col += byte == '\t' ? TAB_WIDTH : 1;
    }
    return col;
}

std::string expand_tabs(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') {
            out += std::string(TAB_WIDTH, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

// The underlined columns [first, last) of one line; the label goes under the last line of its span.
struct Mark {
    std::size_t line;
    std::size_t first;
    std::size_t last;
    const std::string* label;
};

std::vector<Mark> marks_of(const std::vector<SourceLine>& lines, std::size_t source_size,
                           const std::vector<LabeledSpan>& labels) {
    std::vector<Mark> marks;
    for (const LabeledSpan& label : labels) {
        // Spans come from outside the renderer: keep them inside the text.
        const std::size_t start = std::min(label.span.offset, source_size);
        const std::size_t end = start + std::min(label.span.length, source_size - start);
        const std::size_t first_line = line_of(lines, start);
        // The span's last byte chooses the last line, so a span ending just after a newline does
        // not reach the next line. An empty span stays on the start's line.
        const std::size_t last_line = end == start ? first_line : line_of(lines, end - 1);
        for (std::size_t l = first_line; l <= last_line; ++l) {
            const SourceLine& line = lines[l];
            // The first line is underlined from the span's column and later lines from column 0.
            // The last line ends at the span's end; earlier lines end at the line's end.
            const std::size_t first = l == first_line ? column(line.text, start - line.start) : 0;
            std::size_t last = column(line.text, l == last_line ? end - line.start : line.text.size());
            // A zero-width mark, such as an empty span or one covering only a line break, still
            // gets one column of underline.
            if (last <= first) last = first + 1;
            // Only the mark on a span's last line carries the label pointer, which points into the
            // caller's labels vector.
            marks.push_back({l, first, last, l == last_line ? &label.text : nullptr});
        }
    }
    // A stable sort keeps several marks on one line in the labels' order.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.line < b.line; });
    return marks;
}

std::string snippet(std::string_view source, const std::vector<LabeledSpan>& labels, std::size_t context_lines,
                    const Painter& paint) {
    const std::vector<SourceLine> lines = split_lines(source);
    const std::vector<Mark> marks = marks_of(lines, source.size(), labels);

    // A trailing line break leaves an empty last line that is not worth showing as context.
    const std::size_t last_context =
        lines.size() > 1 && lines.back().text.empty() ? lines.size() - 2 : lines.size() - 1;
    std::set<std::size_t> shown;
    for (const Mark& mark : marks) {
        shown.insert(mark.line);
        // Guards against unsigned underflow near the top of the text.
        const std::size_t from = mark.line > context_lines ? mark.line - context_lines : 0;
        for (std::size_t l = from; l <= std::min(mark.line + context_lines, last_context); ++l) shown.insert(l);
    }
    // The gutter width comes from the highest shown line number. shown is never empty, since the
    // caller passes at least one label and each label yields at least one mark.
    const std::size_t width = std::to_string(*shown.rbegin() + 1).size();
    const std::string gutter = " " + std::string(width, ' ') + " ";

    // The header position comes from the first label as given, clamped the same way as the marks.
    const std::size_t head_start = std::min(labels.front().span.offset, source.size());
    const std::size_t head_line = line_of(lines, head_start);
    std::string out = gutter + fmt::format("╭─[{}:{}]\n", head_line + 1,
                                           column(lines[head_line].text, head_start - lines[head_line].start) + 1);
    std::optional<std::size_t> previous;
    for (std::size_t l : shown) {
        // A vertical ellipsis stands in for the lines skipped between shown lines.
        if (previous && l > *previous + 1) out += gutter + "⋮\n";
        previous = l;
        const std::string text = expand_tabs(lines[l].text);
        // An empty source line gets no space after the bar.
        out += fmt::format(" {:>{}} │{}{}\n", l + 1, width, text.empty() ? "" : " ", text);
        for (const Mark& mark : marks) {
            if (mark.line != l) continue;
            const std::size_t span_width = mark.last - mark.first;
            const std::string indent = gutter + "· " + std::string(mark.first, ' ');
            // A span's earlier lines get a plain underline; only its last line gets the hook and
            // the label.
            if (!mark.label) {
                out += indent + paint(LABEL_STYLE, repeat("─", span_width)) + "\n";
                continue;
            }
            // span_width is at least 1 because every mark has last > first. A width of 5 gives a
            // middle of 2: "──┬──", with the label hooked under the ┬.
            const std::size_t middle = (span_width - 1) / 2;
            out += indent + paint(LABEL_STYLE, repeat("─", middle) + "┬" + repeat("─", span_width - middle - 1)) + "\n";
            out += indent + std::string(middle, ' ') + paint(LABEL_STYLE, "╰── " + *mark.label) + "\n";
        }
    }
    out += gutter + "╰────\n";
    return out;
}

}  // namespace

ReportRenderer::ReportRenderer(std::size_t context_lines) : context_lines_(context_lines) {}

std::string ReportRenderer::render(const ReportContent& content, bool colour) const {
    const Painter paint(colour);
    const Diagnostic& diagnostic = content.diagnostic;
    std::string out;
    // The code is followed by a blank line before the message.
    if (diagnostic.code) out += paint(CODE_STYLE, *diagnostic.code) + "\n\n";
    // An indent of 4 lines up continuation lines under the text that follows "  × ".
    out += "  " + paint(ERROR_STYLE, "×") + " " + hang(content.message, 4) + "\n";
    for (std::size_t i = 0; i < content.causes.size(); ++i) {
        const bool last = i + 1 == content.causes.size();
        // The indent of 6 matches the width of "  ├─▶ "; the last cause gets the closing corner
        // instead of the tee.
        out += "  " + paint(CAUSE_STYLE, last ? "╰─▶" : "├─▶") + " " + hang(content.causes[i], 6) + "\n";
    }
    // A snippet needs both source text and at least one label; this check also keeps snippet's use
    // of labels.front() in range.
    if (diagnostic.source_text && diagnostic.labels && !diagnostic.labels->empty()) {
        out += "\n" + snippet(*diagnostic.source_text, *diagnostic.labels, context_lines_, paint);
    }
    // The indent of 8 matches the width of "  help: ".
    if (diagnostic.help) out += "\n  " + paint(HELP_STYLE, "help:") + " " + hang(*diagnostic.help, 8) + "\n";
    return out;
}

const RendererFactory& RendererFactory::instance() {
    // A function-local static is initialised once, also when threads race to it.
    static const RendererFactory factory;
    return factory;
}

ReportRenderer RendererFactory::make_renderer() const { return ReportRenderer(CONTEXT_LINES); }

}  // namespace burnkit
