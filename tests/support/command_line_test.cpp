/*
 * Pins the quoting of single arguments and whole command lines as text, without starting a child.
 */
#include "support/command_line.h"

#include <gtest/gtest.h>

namespace qo::testing {
namespace {

TEST(CommandLineTest, QuotesOnlyWhatTheChildWouldSplitOrMisread) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    // Backslashes are doubled only before a quote: the two in a\\"b become four, plus one to
    // escape the quote itself. An empty argument needs its quotes or it would vanish.
    const Case cases[] = {
        {"version", "version"},
        {"C:\\dir\\a.exe", "C:\\dir\\a.exe"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"ends in \\", "\"ends in \\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteArgument(c.argument), c.quoted) << c.argument;
    }
}

TEST(CommandLineTest, JoinsTheQuotedProgramAndArgumentsWithSpaces) {
    EXPECT_EQ(commandLine("C:\\Program Files\\x.exe", {"version", "a b"}),
              "\"C:\\Program Files\\x.exe\" version \"a b\"");
}

}  // namespace
}  // namespace qo::testing
