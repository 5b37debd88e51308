// Text on its way from files to a host: the edges of UTF-8, control characters and the cut.
#include <gtest/gtest.h>

#include "instance/clean_text.h"

namespace {

const std::string R = "\xEF\xBF\xBD", CUT = ELLIPSIS;

}  // namespace

TEST(CleanText, StrayBytesAndControlCharactersBecomeReplacementsAndLongTextIsCutAtACharacter) {
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"plain", 128, "plain"},
        {"", 128, ""},
        {"\xE2\x9C\x93 \xF0\x9F\x8E\xB8 \xF4\x8F\xBF\xBF \xEF\xBF\xBF", 128,
         "\xE2\x9C\x93 \xF0\x9F\x8E\xB8 \xF4\x8F\xBF\xBF \xEF\xBF\xBF"},
        {"\xC2\xA0\xDF\xBF", 128, "\xC2\xA0\xDF\xBF"},  // the first and last two-byte characters past C1
        {"a\tb", 128, "a b"},
        {std::string("a\0b\n\r\x1b\x7f", 7), 128, "a" + R + "b" + R + R + R + R},
        {"\xC2\x80\xC2\x9F", 128, R + R},                         // C1 controls
        {"\xC0\x80 \xC1\xBF \xE0\x9F\xBF \xF0\x8F\xBF\xBF", 128,  // overlong forms
         R + R + " " + R + R + " " + R + R + R + " " + R + R + R + R},
        {"\xED\xA0\x80 \xED\x9F\xBF", 128, R + R + R + " \xED\x9F\xBF"},  // a surrogate; the last before them
        {"\xF4\x90\x80\x80 \xF5\x80", 128, R + R + R + R + " " + R + R},  // past U+10FFFF
        {"\xE2\x9C", 128, R + R},                                         // cut short at the end
        {"abcdef", 6, "abcdef"},
        {"abcdefg", 6, "abc" + CUT},
        {"ab\xE2\x9C\x93!def", 6, "ab" + CUT},  // no half character before the ellipsis
        {"a\x1b-bc", 6, "a" + CUT},             // a replacement counts at its own three bytes
        {"abcdefg", 2, ""},                     // no room even for the ellipsis
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(cleanText(c.in, c.max), c.out);
    }
}

TEST(CleanText, Utf8AndControlCharactersAreTold) {
    const struct {
        std::string text;
        bool utf8, control;
    } cases[] = {
        {"Wobbly slap", true, false},   {"caf\xC3\xA9", true, false}, {"caf\xE9", false, false},
        {"\xED\xB0\xBF", false, false},  // a surrogate
        {"\xC0\xAF", false, false},     {"tab\t", true, true},        {"\x7f", true, true},
        {"csi \xC2\x9B", true, true},   {"\x9B", false, true},  // a stray C1 byte is a control character to an 8-bit
                                                                // terminal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(isUtf8(c.text), c.utf8);
        EXPECT_EQ(hasControlCharacter(c.text), c.control);
    }
}
