/*
 * Checks that entryTarget turns a ZIP entry's name into a path only when that path lies strictly
 * below the destination. One table pairs names with the exact path they must give, a second lists
 * names that must all fail with the same message, and the last test varies the spelling of the
 * destination. Windows path rules decide the cases, so both kinds of slash separate.
 */
#include "ziputils/entry_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/result_matchers.h"

namespace qo::ziputils {
namespace {

using testing::HasMessage;

constexpr const char* kDestination = "C:\\Program Files\\Q\\update";

struct AcceptedCase {
    const char* name;
    const char* target;
};

// GoogleTest finds this by argument-dependent lookup and prints the entry name instead of the
// struct's bytes.
void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }

class AcceptedEntryName : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedEntryName, LandsInsideTheDestination) {
    const Result<std::string> target = entryTarget(kDestination, GetParam().name);
    ASSERT_TRUE(target.ok()) << GetParam().name << ": " << target.error().message();
    EXPECT_EQ(*target, GetParam().target);
}

// Dot segments are judged by where they end: a/../../update/b.txt climbs to Q and comes back into
// update, so it passes. console.txt, com10 and lpt only begin like device names. Tests are named
// by index because test names can't hold slashes or dots.
INSTANTIATE_TEST_SUITE_P(
    Names, AcceptedEntryName,
    ::testing::Values(
        AcceptedCase{"a.exe", "C:\\Program Files\\Q\\update\\a.exe"},
        AcceptedCase{"orchestrator/", "C:\\Program Files\\Q\\update\\orchestrator"},
        AcceptedCase{"orchestrator/quorvane-orchestrator-service.exe",
                     "C:\\Program Files\\Q\\update\\orchestrator\\quorvane-orchestrator-service.exe"},
        AcceptedCase{"a\\b.txt", "C:\\Program Files\\Q\\update\\a\\b.txt"},
        AcceptedCase{"a//./b.txt", "C:\\Program Files\\Q\\update\\a\\b.txt"},
        AcceptedCase{"a/../b.txt", "C:\\Program Files\\Q\\update\\b.txt"},
        AcceptedCase{"a/../../update/b.txt", "C:\\Program Files\\Q\\update\\b.txt"},
        AcceptedCase{".hidden", "C:\\Program Files\\Q\\update\\.hidden"},
        AcceptedCase{"a b/c d.txt", "C:\\Program Files\\Q\\update\\a b\\c d.txt"},
        AcceptedCase{"console.txt", "C:\\Program Files\\Q\\update\\console.txt"},
        AcceptedCase{"com10", "C:\\Program Files\\Q\\update\\com10"},
        AcceptedCase{"lpt", "C:\\Program Files\\Q\\update\\lpt"},
        AcceptedCase{"données/ünï.txt", "C:\\Program Files\\Q\\update\\données\\ünï.txt"}),
    [](const auto& tableCase) { return "Case" + std::to_string(tableCase.index); });

class RefusedEntryName : public ::testing::TestWithParam<const char*> {};

TEST_P(RefusedEntryName, IsAnInvalidFilePath) {
    EXPECT_THAT(entryTarget(kDestination, GetParam()), HasMessage("Could extract update zip: invalid file path"))
        << GetParam();
}

// Names such as a/.. and ./ resolve to the destination itself, which no entry may replace. A
// device name is refused in any letter case, with an extension, and as a directory in the middle
// of a path.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedEntryName,
    ::testing::Values("", "../evil.exe", "..\\evil.exe", "orchestrator/../../evil.exe", "a/../../../b", "..", ".",
                      "./", "a/..", "a/../", "/evil.exe", "\\evil.exe", "/", "C:\\evil.exe", "C:evil.exe",
                      "c:/windows/evil.exe", "\\\\server\\share\\evil.exe", "//server/share/evil.exe",
                      "\\\\?\\C:\\evil.exe", "a\x01.txt", "a\tb", "new\nline", "a<b", "a>b", "a:b", "file.txt:stream",
                      "a\"b", "a|b", "a?b", "a*b", "trailing.", "trailing ", "dir./file", "dir /file", "...",
                      "CON", "con", "nul.txt", "a/NUL", "aux.tar.gz", "PRN", "COM1", "com9.log", "LPT1",
                      "lpt0", "COM\xC2\xB9", "CONIN$", "conout$.x", "NUL .txt", "a/prn/b.txt"),
    [](const auto& tableCase) { return "Case" + std::to_string(tableCase.index); });

TEST(EntryTarget, ADestinationWithATrailingSeparatorOrForwardSlashesIsTheSameDirectory) {
    for (const char* destination : {"C:\\d\\update\\", "C:/d/update", "C:\\d\\.\\update"}) {
        const Result<std::string> target = entryTarget(destination, "x/y.txt");
        ASSERT_TRUE(target.ok()) << destination;
        EXPECT_EQ(*target, "C:\\d\\update\\x\\y.txt") << destination;
        EXPECT_THAT(entryTarget(destination, "../update2/y.txt"),
                    HasMessage("Could extract update zip: invalid file path"))
            << destination << ": a sibling whose name starts like the destination";
    }
}

}  // namespace
}  // namespace qo::ziputils
