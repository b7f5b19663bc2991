/*
 * Checks two kinds of case folding on UTF-8 text: one that changes the letters A to Z alone and
 * passes other bytes through, and one that follows Unicode. Non-ASCII text is written as byte
 * escapes, so the expected bytes do not depend on the encoding of the source.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(Text, AsciiLowerCaseLeavesEveryOtherByteAlone) {
    EXPECT_EQ(asciiLowerCase("HTTPS://Api.Example.TEST:443/Path"), "https://api.example.test:443/path");
    EXPECT_EQ(asciiLowerCase("GR\xC3\x9c\xC3\x9f"), "gr\xC3\x9c\xC3\x9f");  // "GRÜß": Ü untouched
}

TEST(Text, EqualsIgnoringAsciiCase) {
    EXPECT_TRUE(equalsIgnoringAsciiCase("Content-Type", "content-type"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("Content-Type", "Content-Typ"));
    // The two letters differ in their second byte, 9C against BC, and bytes outside ASCII must
    // match exactly.
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xC3\x9c", "\xC3\xBC"));  // Ü and ü are not ASCII
}

TEST(Text, LowerCaseFollowsUnicode) {
    struct Case {
        const char* name;
        std::string text;
        std::string lower;
    };
    // Literals such as "\xC3\x9C" "BER" are split because a hex escape takes in every hex digit
    // after it, and B and E are such digits. The last row has a character of four UTF-8 bytes,
    // which must come through whole beside a letter that changes.
    const Case cases[] = {
        {"ascii", "STOP", "stop"},
        {"latin", "CONTINU\xC3\x89", "continu\xC3\xA9"},              // CONTINUÉ
        {"german", "\xC3\x9C" "BER", "\xC3\xBC" "ber"},               // ÜBER
        {"greek", "\xCE\xA3\xCE\xA4\xCE\x9F\xCE\xA0", "\xCF\x83\xCF\x84\xCE\xBF\xCF\x80"},  // ΣΤΟΠ
        {"cyrillic", "\xD0\xA1\xD0\xA2\xD0\x9E\xD0\x9F", "\xD1\x81\xD1\x82\xD0\xBE\xD0\xBF"},  // СТОП
        {"no letters", "1-2_3", "1-2_3"},
        {"empty", "", ""},
        {"astral kept", "A\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(lowerCase(c.text), c.lower) << c.name;
}

}  // namespace
}  // namespace qo
