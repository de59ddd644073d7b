/*
 * Implements Report, which boxes one of several error types together with a renderer that it takes
 * from the process-wide factory when it is constructed. Three visitors over the held variant
 * answer display text, cause and diagnostic. A ContextError answers with its own message but
 * forwards its cause and diagnostic to the error it wraps. render gathers these answers and the
 * cause chain into a ReportContent. write_report turns colour on only when the stream is a
 * terminal.
 */
#include "burnkit/errors/report.h"

#include <type_traits>

#include <unistd.h>

#include "common/broken_assumption.h"

namespace burnkit {

namespace {

template <class E>
std::optional<ErrorCause> cause_of(const E& error) {
    // Only some held types declare a cause overload. The requires-expression checks this at
    // compile time, and the other types report no cause.
    if constexpr (requires { cause(error); }) {
        return cause(error);
    } else {
        return std::nullopt;
    }
}

std::optional<ErrorCause> held_cause(const Report::Held& held) {
    return std::visit(
        [](const auto& error) -> std::optional<ErrorCause> {
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, ContextError>) {
                // The wrapped error itself becomes the cause, so the chain under the context
                // message starts with it.
                return std::visit([](const auto& inner) { return ErrorCause{&inner}; }, error.error);
            } else {
                return cause_of(error);
            }
        },
        held);
}

// The error whose code, help, labels and source text a report answers with.
Diagnostic held_diagnostic(const Report::Held& held) {
    return std::visit(
        [](const auto& error) {
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, ContextError>) {
                return std::visit([](const auto& inner) { return diagnostic(inner); }, error.error);
            } else {
                return diagnostic(error);
            }
        },
        held);
}

std::string held_display(const Report::Held& held) {
    return std::visit(
        [](const auto& error) {
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, ContextError>) {
                return error.message;
            } else {
                return display_text(error);
            }
        },
        held);
}

std::string render(const Report& report, bool colour) {
    const ReportContent content{display_text(report), diagnostic(report), cause_chain(cause(report))};
    return report.renderer().render(content, colour);
}

}  // namespace

Report::Report(Held error)
    : error_(std::make_unique<Held>(std::move(error))), renderer_(RendererFactory::instance().make_renderer()) {}

const Report::Held& Report::error() const {
    // The held error lives behind a unique_ptr, which a move leaves null; reading a moved-from
    // report trips this assumption.
    common::assume(error_ != nullptr, "a report was read after it was moved from");
    return *error_;
}

std::string display_text(const Report& report) { return held_display(report.error()); }
std::string debug_text(const Report& report) { return render(report, false); }
std::optional<ErrorCause> cause(const Report& report) { return held_cause(report.error()); }
Diagnostic diagnostic(const Report& report) { return held_diagnostic(report.error()); }

void write_report(std::FILE* stream, const Report& report) {
    // isatty returns 1 only for a terminal, so output to pipes and files carries no colour
    // escapes.
    const std::string text = render(report, isatty(fileno(stream)) == 1);
    std::fwrite(text.data(), 1, text.size(), stream);
}

Report no_otadata_error_report() { return Report(NoOtadataError{}); }

}  // namespace burnkit
