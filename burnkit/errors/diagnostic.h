#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace serial {
struct Error;
struct IoError;
}

namespace burnkit {

class Error;
class ConnectionError;
struct ElfError;
struct RomError;
enum class RomErrorKind : uint8_t;
struct ChipDetectError;
struct FlashDetectError;
class PartitionTableError;
struct CsvReadError;

// A piece of a source text: byte offset and byte length.
struct SourceSpan {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// "SourceSpan { offset: 10, length: 4 }"
std::string debug_text(const SourceSpan& span);

// A label text shown at a span of the source text.
struct LabeledSpan {
    std::string text;
    SourceSpan span;
};

// How grave a diagnostic is; the flasher's errors leave it absent, which reads as Error.
enum class Severity { Advice, Warning, Error };

// What a diagnostic renderer asks of an error, besides its display text and cause.
struct Diagnostic {
    std::optional<std::string> code = std::nullopt;
    std::optional<std::string> help = std::nullopt;
    std::optional<std::string> source_text = std::nullopt;
    std::optional<std::vector<LabeledSpan>> labels = std::nullopt;

    // Never given by the flasher's errors.
    std::optional<Severity> severity() const { return std::nullopt; }
    std::optional<std::string> url() const { return std::nullopt; }
    std::optional<std::vector<Diagnostic>> related() const { return std::nullopt; }
    std::optional<Diagnostic> diagnostic_cause() const { return std::nullopt; }
};

// The nested error that caused another one; it points into the outer error and lives as long as it does.
using ErrorCause = std::variant<const Error*, const ConnectionError*, const serial::Error*, const ElfError*,
                                const RomError*, const RomErrorKind*, const ChipDetectError*,
                                const FlashDetectError*, const PartitionTableError*, const CsvReadError*,
                                const serial::IoError*>;

// An operating-system I/O error: no code, help or source text.
Diagnostic diagnostic(const serial::IoError& error);

// The display text of a cause.
std::string display_text(const ErrorCause& cause);

// The display texts of a cause and of its causes in turn, outermost first.
std::vector<std::string> cause_chain(const std::optional<ErrorCause>& cause);

}  // namespace burnkit
