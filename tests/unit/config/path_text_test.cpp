/*
 * Checks path handling that works on text alone, so it needs no Windows and no existing files.
 * Results use backslashes, while forward slashes are accepted as input. The root of a path, a
 * drive or a network share, must survive cleaning and taking the parent.
 */
#include "config/path_text.h"

#include <gtest/gtest.h>

namespace qo::config {
namespace {

TEST(PathText, CleaningLeavesNoDoubledSeparatorAndNoDotComponent) {
    struct Case {
        const char* path;
        const char* clean;
    };
    // Dot-dot removes the component before it. At a root there is nothing left to remove, so
    // C:\a\..\..\..\b ends as C:\b, and for a network path the root includes the share. A relative
    // path has no such stop: a\..\..\b keeps one dot-dot. "C:" without a separator means the
    // current directory of that drive, so it becomes "C:." and not C:\.
    const Case cases[] = {
        {R"(C:\Program Files\X\quorvane-orchestrator-service.exe)",
         R"(C:\Program Files\X\quorvane-orchestrator-service.exe)"},
        {R"(C:\a\\b\\\c)", R"(C:\a\b\c)"},
        {R"(C:\a\.\b\.)", R"(C:\a\b)"},
        {R"(C:\a\b\..\c)", R"(C:\a\c)"},
        {R"(C:\a\..\..\..\b)", R"(C:\b)"},
        {R"(C:\a\b\)", R"(C:\a\b)"},
        {"C:/a/b//c", R"(C:\a\b\c)"},
        {R"(C:\)", R"(C:\)"},
        {R"(C:\..)", R"(C:\)"},
        {"C:", "C:."},
        {R"(\\server\share\a\..\b)", R"(\\server\share\b)"},
        {R"(\\server\share\..)", R"(\\server\share\)"},
        {"//server/share/a", R"(\\server\share\a)"},
        {R"(a\..\..\b)", R"(..\b)"},
        {R"(.\a)", "a"},
        {"", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanPath(c.path), c.clean) << c.path;
}

TEST(PathText, JoiningUsesBackslashesAndSkipsEmptyParts) {
    EXPECT_EQ(joinPath({R"(C:\X)", "beats", "filebeat", "filebeat.yml"}), R"(C:\X\beats\filebeat\filebeat.yml)");
    EXPECT_EQ(joinPath({R"(C:\Temp\)", "d", "update.zip"}), R"(C:\Temp\d\update.zip)");
    // A separator at the end of one part and at the start of the next merge into one, and the
    // joined path is cleaned as a whole, so ".." works across parts.
    EXPECT_EQ(joinPath({R"(C:\X\)", "", R"(\update)"}), R"(C:\X\update)");
    EXPECT_EQ(joinPath({R"(C:\X)", "..", "y"}), R"(C:\y)");
    // With nothing to join the result stays empty, unlike cleanPath, which turns empty text into
    // ".".
    EXPECT_EQ(joinPath({"", ""}), "");
}

TEST(PathText, ParentDirIsEverythingBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* dir;
    };
    // The result is cleaned as well, which removes the doubled separators. A root keeps its final
    // separator, because "C:" would mean something else than C:\, and a bare share is its own
    // parent.
    const Case cases[] = {
        {R"(C:\Program Files\X\quorvane-orchestrator-service.exe)", R"(C:\Program Files\X)"},
        {R"(C:\prog.exe)", R"(C:\)"},
        {R"(C:\a\\b\\prog.exe)", R"(C:\a\b)"},
        {"C:/a/prog.exe", R"(C:\a)"},
        {R"(\\server\share\prog.exe)", R"(\\server\share\)"},
        {R"(\\server\share)", R"(\\server\share)"},
        {"prog.exe", "."},
    };
    for (const auto& c : cases) EXPECT_EQ(parentDir(c.path), c.dir) << c.path;
}

TEST(PathText, ExtensionIsADotInTheLastComponent) {
    EXPECT_TRUE(hasExtension(R"(C:\X\prog.exe)"));
    // A dot with nothing after it counts as an extension.
    EXPECT_TRUE(hasExtension(R"(C:\X\prog.)"));
    EXPECT_FALSE(hasExtension(R"(C:\X\prog)"));
    // The dot belongs to a directory here, so it does not count, whichever separator follows it.
    EXPECT_FALSE(hasExtension(R"(C:\X.d\prog)"));
    EXPECT_FALSE(hasExtension("C:/X.d/prog"));
}

}  // namespace
}  // namespace qo::config
