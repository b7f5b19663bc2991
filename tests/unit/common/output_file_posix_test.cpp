#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "common/output_file.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

using qo::testing::IsOk;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

// A file that was there before the write is made read-only too: the mark
// goes through the open file, not the mode a new file is created with.
TEST(OutputFile, MarkReadOnlyTakesTheWritePermissionFromAFileThatExisted) {
    const ScratchDir dir;
    const std::string path = utf8Path(dir / "agent.yml");
    writeFileBytes(dir / "agent.yml", "old content");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);

    auto file = OutputFile::create(path);
    ASSERT_THAT(file, IsOk());
    ASSERT_THAT(file->write("new"), IsOk());
    ASSERT_THAT(file->markReadOnly(), IsOk());
    ASSERT_THAT(file->close(), IsOk());

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(readFileBytes(dir / "agent.yml"), "new");
}

}  // namespace
}  // namespace qo
