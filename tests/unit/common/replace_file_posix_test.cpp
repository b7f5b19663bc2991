#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/replace_file.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

namespace fs = std::filesystem;
using qo::testing::HasKind;
using qo::testing::IsOk;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The host's counterpart of the access rights that a replaced file keeps on
// Windows: its permission bits.
TEST(ReplaceFileContent, AFileKeepsTheRightsItWasGivenAndANewOneGetsTheUsualOnes) {
    struct Case {
        const char* name;
        mode_t before;  // 0: no file yet
        mode_t after;
    };
    const Case cases[] = {
        {"owner alone", 0600, 0600},
        {"owner and group", 0640, 0640},
        {"new file", 0, 0644},
    };
    for (const Case& c : cases) {
        const ScratchDir dir;
        const std::string file = utf8Path(dir / "filebeat.yml");
        if (c.before != 0) {
            writeFileBytes(dir / "filebeat.yml", "password: old\n");
            ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
        }
        const mode_t mask = ::umask(022);

        const Outcome replaced = replaceFileContent(file, "password: new\n");

        ::umask(mask);
        ASSERT_THAT(replaced, IsOk()) << c.name;
        EXPECT_EQ(readFileBytes(dir / "filebeat.yml"), "password: new\n") << c.name;
        EXPECT_EQ(permissionsOf(file), c.after) << c.name;
    }
}

TEST(ReplaceFileContent, WhenTheRenameFailsTheOldEntryStaysAndTheNewFileIsRemoved) {
    // A directory in the file's place cannot be renamed over. (Wine's
    // ReplaceFileW takes its place with all it holds, where Windows refuses.)
    const ScratchDir dir;
    const fs::path target = dir / "filebeat.yml";
    fs::create_directory(target);
    writeFileBytes(target / "kept", "kept");

    const Outcome replaced = replaceFileContent(utf8Path(target), "new");

    EXPECT_THAT(replaced, HasKind<SystemError>());
    EXPECT_EQ(readFileBytes(target / "kept"), "kept");
    EXPECT_FALSE(fs::exists(testing::pathFromUtf8(replacementFilePath(utf8Path(target)))));
}

}  // namespace
}  // namespace qo
