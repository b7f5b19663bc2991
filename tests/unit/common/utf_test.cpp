/*
 * Converts between UTF-8 and UTF-16 in both directions, first with valid text that must survive
 * the round trip, then with broken input. Broken input is not an error here: it turns into U+FFFD
 * and the text around it is kept.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
    const std::string text = "A \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // A é € 😀
    const std::u16string units = utf8ToUtf16(text);
    // The last character, U+1F600, lies above 0xFFFF and needs a surrogate pair: 0xF600 remains
    // after taking off 0x10000, its upper ten bits give D83D and its lower ten DE00.
    EXPECT_EQ(units, (std::u16string{u'A', u' ', 0x00E9, u' ', 0x20AC, u' ', 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(units), text);
}

TEST(Utf, IllFormedInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string expected;
    };
    // Each broken sequence gives one replacement character, not one per byte: the three bytes ED
    // A0 80 become a single U+FFFD.
    const Case cases[] = {
        {"lone continuation byte", "a\x80z", u"a\uFFFDz"},
        {"truncated sequence", "a\xE2\x82", u"a\uFFFD"},
        {"overlong encoding", "\xC0\xAF", u"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.expected) << c.name;

    // A high surrogate at the end and a low one at the start have no partner; EF BF BD is U+FFFD
    // in UTF-8.
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'x', 0xD800}), "x\xEF\xBF\xBD");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xDC00, u'y'}), "\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace qo
