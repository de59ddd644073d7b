#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "burnkit/errors/config_error.h"
#include "burnkit/errors/diagnostic.h"
#include "burnkit/errors/error.h"
#include "burnkit/errors/partition_table_error.h"
#include "burnkit/errors/report_renderer.h"
#include "common/result.h"
#include "serial/io_error.h"

namespace burnkit {

// A front end's message around the error that caused it; code, help, labels and source text are the error's.
struct ContextError {
    std::string message;
    std::variant<Error, PartitionTableError, serial::IoError> error;
};

// An error boxed for the callers of the front ends, with the renderer that draws it in full.
class Report {
public:
    // An I/O error (of a file the front end reads) reports the operating system's text alone.
    using Held = std::variant<Error, NoOtadataError, MissingPartitionTable, ContextError, ConfigError, serial::IoError>;

    // Takes its renderer from the process-wide factory.
    explicit Report(Held error);

    const Held& error() const;
    const ReportRenderer& renderer() const { return renderer_; }

private:
    std::unique_ptr<Held> error_;
    ReportRenderer renderer_;
};

// The held error's display text alone: no code, help, labels or causes.
std::string display_text(const Report& report);
// The full rendering, without colour.
std::string debug_text(const Report& report);
// The held error's cause; for a context message, the error inside it.
std::optional<ErrorCause> cause(const Report& report);
Diagnostic diagnostic(const Report& report);

// Writes the full rendering, coloured when the stream is a terminal.
void write_report(std::FILE* stream, const Report& report);

// The report for erasing the otadata partition of a table that has none.
Report no_otadata_error_report();

template <class T>
using ReportResult = common::Result<T, Report>;

}  // namespace burnkit
