/*
 * Runs the file operations against real files in a fresh scratch directory and looks at the disk
 * afterwards, besides checking the returned result. The cases centre on what Windows makes
 * difficult: read-only entries, targets that are open, names outside ASCII and paths longer than
 * MAX_PATH. Paths are built as wide filesystem paths and handed to the functions under test as
 * UTF-8. The last test chains the operations, each one using the file the previous one left.
 */
#include "common/file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "common/output_file.h"
#include "common/win_handles.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

namespace fs = std::filesystem;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

void makeReadOnly(const fs::path& path) {
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

TEST(FileSystem, IsAbsentOnlyWhenTheSystemSaysNotFound) {
    const ScratchDir dir;
    writeFileBytes(dir / "present.exe", "x");
    EXPECT_FALSE(isAbsent(utf8Path(dir / "present.exe")));
    EXPECT_FALSE(isAbsent(utf8Path(dir.path())));
    EXPECT_TRUE(isAbsent(utf8Path(dir / "missing.exe")));
    // Windows reports a missing parent directory with a different code than a missing file, and
    // both have to count as absent.
    EXPECT_TRUE(isAbsent(utf8Path(dir / "missing-dir" / "missing.exe")));
}

TEST(FileSystem, DeleteFileTakesReadOnlyFilesAndReportsMissingOnes) {
    const ScratchDir dir;
    const fs::path file = dir / "backup.exe";
    writeFileBytes(file, "old");
    // Windows refuses to delete a file with this attribute, so deleteFile has to deal with it
    // first.
    makeReadOnly(file);

    ASSERT_THAT(deleteFile(utf8Path(file)), IsOk());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_THAT(deleteFile(utf8Path(file)), HoldsSystemError(ERROR_FILE_NOT_FOUND));
}

TEST(FileSystem, MoveFileReplacingTakesThePlaceOfAnExistingFile) {
    const ScratchDir dir;
    writeFileBytes(dir / "new.exe", "new");
    writeFileBytes(dir / "installed.exe", "old");

    ASSERT_THAT(moveFileReplacing(utf8Path(dir / "new.exe"), utf8Path(dir / "installed.exe")), IsOk());
    EXPECT_EQ(readFileBytes(dir / "installed.exe"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.exe"));

    // The first move used up new.exe, so the same call now fails for want of a source. The target
    // must survive that failure with its content intact.
    EXPECT_THAT(moveFileReplacing(utf8Path(dir / "new.exe"), utf8Path(dir / "installed.exe")),
                HoldsSystemError(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(readFileBytes(dir / "installed.exe"), "new");
}

TEST(FileSystem, MoveFileReplacingIsRefusedWhileTheTargetIsOpen) {
    const ScratchDir dir;
    writeFileBytes(dir / "new.exe", "new");
    writeFileBytes(dir / "running.exe", "old");
    const fs::path running = dir / "running.exe";
    {
        // The handle shares reading but not deletion, which is what makes Windows refuse to
        // replace the file. The block closes it before the content is read back.
        const UniqueFileHandle open(
            CreateFileW(running.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(open);
        EXPECT_FALSE(moveFileReplacing(utf8Path(dir / "new.exe"), utf8Path(running)).ok());
    }
    EXPECT_EQ(readFileBytes(running), "old");
}

TEST(FileSystem, RemoveTreeTakesNestedAndReadOnlyEntries) {
    const ScratchDir dir;
    const fs::path update = dir / "update";
    fs::create_directories(update / "orchestrator" / "deeper");
    writeFileBytes(update / "orchestrator" / "quorvane-orchestrator-updater.exe", "u");
    writeFileBytes(update / "orchestrator" / "deeper" / "read-only.txt", "r");
    // The literal is split because b and e are hex digits: unsplit, they would be taken into the
    // \xBC escape.
    writeFileBytes(update / "\xC3\xBC" "ber.txt", "non-ASCII");
    makeReadOnly(update / "orchestrator" / "deeper" / "read-only.txt");

    ASSERT_THAT(removeTree(utf8Path(update)), IsOk());
    EXPECT_FALSE(fs::exists(update));
    EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(FileSystem, RemoveTreeOfNothingIsNoError) {
    const ScratchDir dir;
    EXPECT_THAT(removeTree(utf8Path(dir / "update")), IsOk());
    // Here the parent is missing too, which Windows reports with another code than a missing last
    // component.
    EXPECT_THAT(removeTree(utf8Path(dir / "no-parent" / "update")), IsOk());
}

// Five levels of 60 characters: every entry below lies past MAX_PATH, where
// the plain form of a path no longer reaches on Windows. Wine has no such
// limit, so the tree also holds a directory whose name ends in a dot, which
// only the long form keeps: the plain form drops the dot there as well.
std::string makeTreeDeeperThanMaxPath(const fs::path& top) {
    std::wstring at = L"\\\\?\\" + top.wstring();
    EXPECT_TRUE(CreateDirectoryW(at.c_str(), nullptr));
    for (int level = 0; level < 5; ++level) {
        at += L"\\" + std::wstring(60, L'd');
        EXPECT_TRUE(CreateDirectoryW(at.c_str(), nullptr));
    }
    EXPECT_TRUE(CreateDirectoryW((at + L"\\ends-in-a-dot.").c_str(), nullptr));
    std::string withSeparators = utf8Path(top);
    // The returned path has no prefix, so the functions under test must add what they need
    // themselves. Each level adds 61 characters with its separator, 305 for the five, already
    // above the 260 of MAX_PATH.
    for (int level = 0; level < 5; ++level) withSeparators += "\\" + std::string(60, 'd');
    EXPECT_GT(withSeparators.size(), static_cast<std::size_t>(MAX_PATH));
    return withSeparators;
}

TEST(FileSystem, EveryOperationReachesPastMaxPath) {
    const ScratchDir dir;
    const std::string deep = makeTreeDeeperThanMaxPath(dir / "update");
    const std::string file = deep + "\\quorvane-orchestrator-service.exe";
    {
        // The block ends the life of the OutputFile before the path is moved.
        auto written = OutputFile::create(deep + "\\new.exe");
        ASSERT_THAT(written, IsOk());
        ASSERT_THAT(written->write("new"), IsOk());
        ASSERT_THAT(written->markReadOnly(), IsOk());
        ASSERT_THAT(written->close(), IsOk());
    }
    EXPECT_FALSE(isAbsent(deep + "\\new.exe"));
    // The file was marked read-only above, so the move also has to cope with that attribute on its
    // source.
    ASSERT_THAT(moveFileReplacing(deep + "\\new.exe", file), IsOk());
    EXPECT_TRUE(isAbsent(deep + "\\new.exe"));
    // The first argument is the source and is gone afterwards. The target installed.exe does not
    // exist yet at this point.
    ASSERT_THAT(replaceKeepingSecurity(file, deep + "\\installed.exe"), IsOk());
    EXPECT_TRUE(isAbsent(file));
    ASSERT_THAT(deleteFile(deep + "\\installed.exe"), IsOk());

    {
        auto left = OutputFile::create(deep + "\\read-only.txt");
        ASSERT_THAT(left, IsOk());
        ASSERT_THAT(left->markReadOnly(), IsOk());
    }
    ASSERT_THAT(removeTree(utf8Path(dir / "update")), IsOk());
    EXPECT_FALSE(fs::exists(dir / "update"));
}

}  // namespace
}  // namespace qo
