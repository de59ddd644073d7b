#include <gtest/gtest.h>

#include "common/utf8.h"

namespace {

struct Lossy {
    std::string bytes;
    std::string text;
};

TEST(Utf8Lossy, OneReplacementPerMaximalSubpart) {
    const std::string R = "\xEF\xBF\xBD";
    const Lossy cases[] = {
        {"", ""},
        {"plain \xE4\xB8\xAD", "plain \xE4\xB8\xAD"},
        {"\xE4\xB8\x41", R + "A"},
        {"\xE4\xB8", R},
        {"\xF0\x9F\x98", R},
        {"\xF0\x9F\x98\x41\xF0\x9F", R + "A" + R},
        {"\xC0\xAF", R + R},              // no lead byte of an overlong form
        {"\xED\xA0\x80", R + R + R},      // a surrogate stops at its second byte
        {"\xF4\x90\x80\x80", R + R + R + R},  // past U+10FFFF
        {"\x80\x80", R + R},              // stray continuation bytes, one each
        {"\xE0\xA0", R},
        {"a\xFF" "b", "a" + R + "b"},
    };
    for (const Lossy& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(common::utf8_lossy(c.bytes), c.text);
    }
}

}  // namespace
