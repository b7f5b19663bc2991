/*
 * Replaces files in fresh scratch directories and reads back both the target and the path that
 * replacementFilePath gives for it. That second path is where new content may sit on its way to
 * the target, so the successful cases check that nothing is left there. The failure case checks
 * the error kind and that the directory tree is unchanged. Paths are built as fs::path and handed
 * over as UTF-8 text.
 */
#include "common/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

namespace fs = std::filesystem;
using qo::testing::HasKind;
using qo::testing::IsOk;
using testing::readFileBytes;
using testing::ScratchDir;
using testing::utf8Path;
using testing::writeFileBytes;

// The length is given because the text holds a zero byte: built from the bare literal, the string
// would end after 19 bytes and the tests would miss content cut at a zero. The \r\n and the lone
// \n show that line ends are not translated.
const std::string kContent = std::string("line one\r\nline two\n\0binary\xff", 25);

TEST(ReplaceFileContent, WritesTheBytesAndLeavesNoReplacementFileBehind) {
    struct Case {
        const char* name;
        const char* fileName;
        const char* before;  // nullptr: no file yet
    };
    // The second row has old content longer than the 25 new bytes, so overwriting in place without
    // truncating would leave a tail and fail the comparison.
    const Case cases[] = {
        {"new file", "filebeat.yml", nullptr},
        {"longer old content is gone whole", "filebeat.yml", "an old configuration far longer than the new one\n"},
        {"non-ASCII name", "konfigur\xC3\xA4tion-\xE6\x97\xA5\xE6\x9C\xAC.yml", "old"},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        const fs::path file = dir / c.fileName;
        if (c.before != nullptr) writeFileBytes(file, c.before);

        ASSERT_THAT(replaceFileContent(utf8Path(file), kContent), IsOk()) << c.name;

        EXPECT_EQ(readFileBytes(file), kContent) << c.name;
        EXPECT_FALSE(fs::exists(testing::pathFromUtf8(replacementFilePath(utf8Path(file))))) << c.name;
    }
}

TEST(ReplaceFileContent, AStaleReplacementFileFromACrashIsTakenOver) {
    const ScratchDir dir;
    const fs::path file = dir / "winlogbeat.yml";
    // The leftover is put exactly where the next replacement writes, so code that insisted on
    // creating that file anew would fail here.
    const fs::path stale = testing::pathFromUtf8(replacementFilePath(utf8Path(file)));
    writeFileBytes(stale, "half of a configuration that was being written when the power went");

    ASSERT_THAT(replaceFileContent(utf8Path(file), "whole"), IsOk());

    EXPECT_EQ(readFileBytes(file), "whole");
    EXPECT_FALSE(fs::exists(stale));
}

TEST(ReplaceFileContent, EmptyContentGivesAnEmptyFile) {
    const ScratchDir dir;
    const fs::path file = dir / "filebeat.yml";
    writeFileBytes(file, "old");

    ASSERT_THAT(replaceFileContent(utf8Path(file), ""), IsOk());

    // Replacing with nothing must still leave a file; file_size throws for a missing one.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST(ReplaceFileContent, AMissingDirectoryFailsAndCreatesNothing) {
    const ScratchDir dir;
    const fs::path file = dir / "beats" / "filebeat" / "filebeat.yml";

    const Outcome replaced = replaceFileContent(utf8Path(file), kContent);

    EXPECT_THAT(replaced, HasKind<SystemError>());
    // The topmost missing directory is checked, since creating any part of the path would make it
    // appear.
    EXPECT_FALSE(fs::exists(dir.path() / "beats"));
}

}  // namespace
}  // namespace qo
