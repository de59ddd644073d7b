#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "burnkit/errors/diagnostic.h"

namespace burnkit {

// What a full rendering shows: the message, the diagnostic facts and the causes' display texts, outermost first.
struct ReportContent {
    std::string message;
    Diagnostic diagnostic;
    std::vector<std::string> causes;
};

// Draws a report in full: code, message, causes, the labelled source lines with underlines, help.
class ReportRenderer {
public:
    // Lines of source shown around each labelled line.
    explicit ReportRenderer(std::size_t context_lines);

    // With colour escapes only when asked; the caller asks only for a terminal.
    std::string render(const ReportContent& content, bool colour) const;

private:
    std::size_t context_lines_;
};

// Makes the renderers of reports; one per process, created on first use and only read afterwards.
class RendererFactory {
public:
    static const RendererFactory& instance();

    ReportRenderer make_renderer() const;

private:
    RendererFactory() = default;
};

}  // namespace burnkit
