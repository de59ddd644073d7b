/*
 * Lower-cases UTF-8 text through ICU by converting it to a UnicodeString, folding it and
 * converting back to UTF-8.
 */
#include "burnkit/cli/unicode_lower.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace burnkit {

std::string unicode_lower(std::string_view text) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result the same whatever the user's locale, so no
    // language-specific rules such as the Turkish dotted i apply.
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

}  // namespace burnkit
