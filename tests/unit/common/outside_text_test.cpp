/*
 * Checks how text from outside is made fit to show: control characters become visible escapes, and
 * long text is cut with a note of how much is left out. Both tests walk a table of named rows, and
 * the row name is printed when a check fails.
 */
#include "common/outside_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

TEST(OutsideText, ControlCharactersAreEscapedAndEverythingElseKept) {
    struct Case {
        const char* name;
        std::string text;
        std::string escaped;
    };
    // Literals are split where a letter such as b would be read as part of the hex escape before
    // it. The NUL row gives its length, 4, because the text would otherwise end at the zero byte.
    const Case cases[] = {
        {"plain", "filebeat 8.5.1", "filebeat 8.5.1"},
        {"line breaks", "one\r\ntwo\n", "one\\r\\ntwo\\n"},
        {"tab", "a\tb", "a\\tb"},
        {"terminal escape", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"C1 next line and CSI", "a\xC2\x85" "b\xC2\x9B" "1m", "a\\u0085b\\u009B1m"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"letters beside them kept", "\xC2\xA0\xC3\x9C\xE2\x80\xA6\xF0\x9F\x98\x80", "\xC2\xA0\xC3\x9C\xE2\x80\xA6\xF0\x9F\x98\x80"},
        {"backslashes kept", "C:\\update\\a.exe \\n", "C:\\update\\a.exe \\n"},
        {"ill-formed UTF-8 kept", "a\xC2", "a\xC2"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeControls(c.text), c.escaped) << c.name;
        // The expected answer follows from the row: text holds control characters exactly when
        // escaping changes it.
        EXPECT_EQ(holdsControlCharacters(c.text), c.escaped != c.text) << c.name;
    }
}

TEST(OutsideText, ExcerptShowsAtMostItsCharactersAndMarksTheCut) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t max;
        std::string shown;
    };
    // The count is what remains after the cut: "abcdefg" has 7 characters, 5 are shown, so 2 are
    // reported.
    const Case cases[] = {
        {"shorter", "abc", 5, "abc"},
        {"exactly as long", "abcde", 5, "abcde"},
        {"longer", "abcdefg", 5, "abcde... (2 characters cut)"},
        // Characters, not bytes: "Ü" and the emoji are one each, never split.
        {"multi-byte characters", "\xC3\x9C\xC3\x9C\xF0\x9F\x98\x80xyz", 3,
         "\xC3\x9C\xC3\x9C\xF0\x9F\x98\x80... (3 characters cut)"},
        // Counted before escaping: the break is one character of the text.
        {"escaped after the cut", "a\nbcd", 2, "a\\n... (3 characters cut)"},
        {"nothing shown", "abc", 0, "... (3 characters cut)"},
    };
    for (const Case& c : cases) EXPECT_EQ(excerpt(c.text, c.max), c.shown) << c.name;
}

}  // namespace
}  // namespace qo
