/*
 * Changes the case of UTF-8 text through ICU. The text is converted to a UnicodeString, changed in
 * place by the given function and converted back to UTF-8.
 */
#include "common/unicode_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace common {

namespace {

template <class Change>
std::string recased(std::string_view text, Change change) {
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    change(unicode);
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    // The root locale gives language-neutral mappings whatever the process locale is, so "I"
    // always lowers to "i".
    return recased(text, [](icu::UnicodeString& unicode) { unicode.toLower(icu::Locale::getRoot()); });
}

std::string unicode_upper(std::string_view text) {
    return recased(text, [](icu::UnicodeString& unicode) { unicode.toUpper(icu::Locale::getRoot()); });
}

}  // namespace common
