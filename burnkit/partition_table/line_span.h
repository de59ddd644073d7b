#pragma once

#include <cstddef>
#include <string_view>

#include "burnkit/errors/diagnostic.h"

namespace burnkit {

// The span that error labels give a 1-based line of the text (lines end at line feeds): from the line's
// second character, as long as the line without its line break; past the end of the text it is empty.
SourceSpan line_to_span(std::string_view text, std::size_t line);

}  // namespace burnkit
