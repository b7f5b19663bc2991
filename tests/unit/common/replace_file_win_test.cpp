#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/replace_file.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

namespace fs = std::filesystem;
using qo::testing::HoldsSystemError;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

// ReplaceFileW hands the old file's rights and attributes on; Wine's hands
// on neither, but refuses a read-only file as Windows does, where a rename
// under Wine would take its place.
TEST(ReplaceFileContent, AReadOnlyFileIsNotReplaced) {
    const ScratchDir dir;
    const fs::path file = dir / "winlogbeat.yml";
    writeFileBytes(file, "kept");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));

    EXPECT_THAT(replaceFileContent(utf8Path(file), "new"), HoldsSystemError(ERROR_ACCESS_DENIED));

    EXPECT_EQ(readFileBytes(file), "kept");
    EXPECT_FALSE(fs::exists(testing::pathFromUtf8(replacementFilePath(utf8Path(file)))));
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace qo
