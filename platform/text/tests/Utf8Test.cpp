// UTF-8 decoding, including the malformed input a caller may pass.
#include <gtest/gtest.h>

#include "text/Utf8.h"

namespace velmo::text {
namespace {

struct Utf8Case {
    const char* name;
    std::string input;
    std::u32string expected;
};

TEST(Utf8Test, DecodesWellFormedAndReplacesMalformed) {
    const Utf8Case cases[] = {
        {"ascii", "Audio Only", U"Audio Only"},
        {"two byte", "\xC3\xA9", U"\u00E9"},
        {"three byte chinese", "\xE4\xBB\x85\xE9\x9F\xB3\xE9\xA2\x91", U"\u4EC5\u97F3\u9891"},
        {"four byte", "\xF0\x9F\x93\xB7", U"\U0001F4F7"},
        {"truncated at end", "a\xE4\xBB", U"a\uFFFD\uFFFD"},
        {"lone continuation", "\x80z", U"\uFFFDz"},
        {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF", U"\uFFFD"},
        {"empty", "", U""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeUtf8(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace velmo::text
