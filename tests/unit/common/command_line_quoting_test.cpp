#include "common/command_line_quoting.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(CommandLineQuoting, QuotesOnlyWhatTheChildWouldSplitOrMisread) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {"version", "version"},
        {"C:\\dir\\a.exe", "C:\\dir\\a.exe"},
        {"a\\\\b\\", "a\\\\b\\"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        {"ends in \\", "\"ends in \\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteArgument(c.argument), c.quoted) << c.argument;
    }
}

TEST(CommandLineQuoting, JoinsTheProgramAndQuotedArgumentsWithSpaces) {
    EXPECT_EQ(commandLine("C:\\Program Files\\x.exe", {"version", "a b"}),
              "\"C:\\Program Files\\x.exe\" version \"a b\"");
    EXPECT_EQ(commandLine("C:\\x.exe", {}), "C:\\x.exe");
}

// The program is read up to its closing quote with backslashes as they are:
// escaping them as in an argument would put a second backslash in its name.
TEST(CommandLineQuoting, TheProgramIsQuotedWithoutEscapes) {
    EXPECT_EQ(commandLine("C:\\dir with space\\", {"x"}), "\"C:\\dir with space\\\" x");
}

}  // namespace
}  // namespace qo
