/*
 * Walks an error's chain of causes. Each cause points into its outer error, and the walk calls
 * whatever cause overload the pointed-to type has. It collects display texts until a link gives no
 * cause.
 */
#include "burnkit/errors/diagnostic.h"

#include "burnkit/errors/debug_form.h"
#include "burnkit/errors/error.h"
#include "serial/io_error.h"

namespace burnkit {

namespace {

std::optional<ErrorCause> next_cause(const ErrorCause& current) {
    return std::visit(
        [](const auto* error) -> std::optional<ErrorCause> {
            // The check is made at compile time for each pointer type, so a type with no cause
            // overload ends the chain instead of failing to build.
            if constexpr (requires { cause(*error); }) {
                return cause(*error);
            } else {
                return std::nullopt;
            }
        },
        current);
}

}  // namespace

std::string debug_text(const SourceSpan& span) {
    return debug_record("SourceSpan",
                        {{"offset", std::to_string(span.offset)}, {"length", std::to_string(span.length)}});
}

Diagnostic diagnostic(const serial::IoError&) { return {}; }

std::string display_text(const ErrorCause& cause) {
    return std::visit([](const auto* error) { return std::string(display_text(*error)); }, cause);
}

std::vector<std::string> cause_chain(const std::optional<ErrorCause>& first) {
    std::vector<std::string> chain;
    // An absent first cause gives an empty list. Otherwise the outermost text comes first and each
    // step asks the current error for the next cause.
    for (std::optional<ErrorCause> current = first; current; current = next_cause(*current)) {
        chain.push_back(display_text(*current));
    }
    return chain;
}

}  // namespace burnkit
