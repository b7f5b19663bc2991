#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/access_rights_win.h"
#include "support/result_matchers.h"
#include "unit/ziputils/zip_builder.h"
#include "ziputils/ziputils.h"

namespace qo::ziputils {
namespace {

namespace fs = std::filesystem;

using qo::testing::HasMessage;
using qo::testing::IsOk;

// Must match service_bytes() in make_update_zips.py.
std::string serviceBytes() {
    std::string bytes;
    // The values stay within 0 to 250 and repeat after 251 bytes, starting 7, 38, 69, so content
    // shifted by one byte no longer compares equal.
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

// The directory the fixture wrote the packages to, as a Wine drive path.
fs::path packagesDir() {
    const wchar_t* value = _wgetenv(L"QO_ZIP_PACKAGES");
    // An unset variable gives an empty path, which SetUp turns into a failure. A POSIX path such
    // as /tmp/zips becomes Z:\tmp\zips; one that already starts with a drive letter passes through
    // unchanged.
    std::wstring dir = value != nullptr ? value : L"";
    if (!dir.empty() && dir.front() == L'/') {
        for (wchar_t& c : dir) {
            if (c == L'/') c = L'\\';
        }
        dir = L"Z:" + dir;
    }
    return fs::path(dir);
}

fs::path tempDir() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    // GetTempPathW returns the length without the terminator, so the resize trims the buffer to
    // the path itself; on failure it returns 0 and the path is empty.
    buffer.resize(GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data()));
    return fs::path(buffer);
}

// The prefix lifts the MAX_PATH limit but also turns off path normalisation, so the path must be
// absolute and use backslashes.
std::wstring longForm(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

std::string readFile(const fs::path& path) {
    // Binary mode keeps "\r\n" as two bytes. A file that can't be opened reads as an empty string,
    // so a missing file fails a comparison with non-empty content.
    std::ifstream in(fs::path(longForm(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool isReadOnly(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(longForm(path).c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would otherwise look read-only. A missing file
    // therefore counts as not read-only, and a caller expecting false has to prove by other means
    // that the file exists.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Read-only files are made writable first: the tree must go whatever it
// holds, long paths included.
void removeTree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A missing path is no error, so SetUp can call this before anything has been created.
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW found{};
    UniqueFindHandle find(FindFirstFileW((path + L"\\*").c_str(), &found));
    for (bool more = static_cast<bool>(find); more; more = FindNextFileW(find.get(), &found)) {
        const std::wstring name = found.cFileName;
        // Following "." or ".." would recurse into the same directory again or climb out of the
        // tree.
        if (name != L"." && name != L"..") removeTree(path + L"\\" + name);
    }
    // The search handle keeps the directory open, so it is closed before the directory, empty by
    // now, is removed.
    find.reset();
    RemoveDirectoryW(path.c_str());
}

// Adds the prefix once at the root; the recursion stays in the wstring overload, whose child paths
// inherit it.
void removeTree(const fs::path& root) { removeTree(longForm(root)); }

const std::string kLongDirs = [] {
    std::string dirs;
    // Five components of 61 characters with their backslash make 305, beyond MAX_PATH (260) even
    // without the root, while each name stays within the usual 255-character limit.
    for (int i = 0; i < 5; ++i) dirs += "\\" + std::string(60, 'd');
    return dirs;
}();

class ExtractOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(packagesDir().empty()) << "QO_ZIP_PACKAGES is not set";
        // The process id keeps concurrent runs apart. Tests within one process share the name,
        // hence the removal before the directory is made.
        root_ = tempDir() / ("qo-extract-" + std::to_string(GetCurrentProcessId()));
        removeTree(root_);
        fs::create_directories(root_);
        update_ = root_ / "update";
    }
    void TearDown() override { removeTree(root_); }

    std::string text(const fs::path& path) const { return fromWide(path.wstring()); }

    // What the good entries of both packages leave behind.
    void expectPackageUnpacked() {
        const fs::path orchestrator = update_ / "orchestrator";
        EXPECT_EQ(readFile(orchestrator / "quorvane-orchestrator-service.exe"), serviceBytes());
        EXPECT_EQ(readFile(orchestrator / "nested" / "deeper" / "notes.txt"), "stored notes\r\n");
        std::string readOnly;
        for (int i = 0; i < 100; ++i) readOnly += "read only ";
        EXPECT_EQ(readFile(orchestrator / "read-only.txt"), readOnly);
        // Joined as text because kLongDirs begins with a backslash: operator/ would take it as a
        // rooted path and drop everything after the drive.
        const fs::path longFile(toWide(text(orchestrator) + kLongDirs + "\\long.txt"));
        // Guards the test's premise: with a shorter path the read below would prove nothing about
        // long paths. A failure here leaves only this helper, not the test that called it.
        ASSERT_GT(longFile.wstring().size(), static_cast<size_t>(MAX_PATH));
        EXPECT_EQ(readFile(longFile), "beyond MAX_PATH");

        EXPECT_TRUE(isReadOnly(orchestrator / "read-only.txt"));
        // These would also hold for missing files; the content checks above rule that out.
        EXPECT_FALSE(isReadOnly(orchestrator / "quorvane-orchestrator-service.exe"));
        EXPECT_FALSE(isReadOnly(orchestrator / "nested" / "deeper" / "notes.txt"));
        EXPECT_FALSE(isReadOnly(longFile));
    }

    fs::path root_, update_;
};

TEST_F(ExtractOnDisk, APackageUnpacksWithNestedDirectoriesReadOnlyFilesAndLongPaths) {
    ASSERT_THAT(Extract(text(packagesDir() / "package.zip"), text(update_)), IsOk());
    expectPackageUnpacked();
}

TEST_F(ExtractOnDisk, APathTraversalEntryAfterGoodOnesIsRefusedAndNothingLandsOutside) {
    const Outcome outcome = Extract(text(packagesDir() / "traversal.zip"), text(update_));

    EXPECT_THAT(outcome, HasMessage("Could extract update zip: invalid file path"));
    // Entries ahead of the refused one stay on disk, as there is no rollback; the one after it
    // must not appear.
    expectPackageUnpacked();
    EXPECT_FALSE(fs::exists(root_ / "evil.exe"));
    EXPECT_FALSE(fs::exists(update_ / "after-evil.txt"));
    // Counts the direct children of root_, so a stray file under a name the test didn't foresee is
    // caught too.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1) << "only update/";
}

TEST_F(ExtractOnDisk, AReadOnlyEntryOverAWritableFileLeavesItReadOnly) {
    ASSERT_THAT(Extract(text(packagesDir() / "package.zip"), text(update_)), IsOk());
    const fs::path readOnly = update_ / "orchestrator" / "read-only.txt";
    // The first extraction left the file read-only, and the stream below could not open it for
    // writing.
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL));
    // The temporary stream closes at the end of the statement, so no handle is open when Extract
    // replaces the file.
    std::ofstream(readOnly, std::ios::binary | std::ios::trunc) << "changed";

    ASSERT_THAT(Extract(text(packagesDir() / "package.zip"), text(update_)), IsOk());
    EXPECT_TRUE(isReadOnly(readOnly));
    EXPECT_EQ(readFile(readOnly).substr(0, 10), "read only ");
}

TEST_F(ExtractOnDisk, AFileInTheWayOfADirectoryEntryFailsItsCreation) {
    fs::create_directories(update_);
    // Takes the name the package needs for a directory, so creating that directory meets an
    // existing file.
    std::ofstream(update_ / "orchestrator") << "a file, not a directory";
    EXPECT_THAT(Extract(text(packagesDir() / "package.zip"), text(update_)),
                HasMessage("Error crating directory " + text(update_ / "orchestrator") +
                           ": " + systemError(ERROR_ALREADY_EXISTS).message()));
}

// Wine keeps a directory's rights as POSIX mode bits, and files made inside
// get none from the directory: what it shows is that no directory lets others in.
TEST_F(ExtractOnDisk, EveryDirectoryItMakesLetsInNobodyElse) {
    ASSERT_THAT(Extract(text(packagesDir() / "package.zip"), text(update_)), IsOk());

    const fs::path orchestrator = update_ / "orchestrator";
    for (const fs::path& dir : {update_, orchestrator, orchestrator / "nested", orchestrator / "nested" / "deeper",
                                fs::path(toWide(text(orchestrator) + kLongDirs))}) {
        // The deepest directory is beyond MAX_PATH, so the rights are read through the long form
        // as well.
        const Result<qo::testing::ReadBackRights> rights = qo::testing::readBackRights(longForm(dir));
        ASSERT_THAT(rights, IsOk()) << text(dir);
        EXPECT_THAT(rights->allowed, ::testing::Not(::testing::Contains(qo::testing::kEveryoneSid))) << text(dir);
    }
}

TEST_F(ExtractOnDisk, AnArchiveOverTheBoundsWritesNothing) {
    std::vector<testing::EntrySpec> entries;
    // Each size is one below 0xFFFFFFFF, which would mark a ZIP64 entry and be refused for that
    // instead. The sum, 60 * 4294967294 = 257698037640, needs more than 32 bits, so a total that
    // wrapped would show in the message.
    for (int i = 0; i < 60; ++i) entries.push_back({.name = "zeros" + std::to_string(i), .uncompressedSize = 0xFFFFFFFE});
    const fs::path archive = root_ / "update.zip";
    std::ofstream(archive, std::ios::binary) << testing::buildZip({.entries = entries});

    EXPECT_THAT(Extract(text(archive), text(update_)),
                HasMessage("Could not extract update: the entries declare 257698037640 bytes, more than 1073741824"));
    EXPECT_FALSE(fs::exists(update_));
}

TEST_F(ExtractOnDisk, AnArchiveThatIsNoZipOrIsMissingFailsWithTheReadersError) {
    const fs::path page = root_ / "update.zip";
    std::ofstream(page, std::ios::binary) << "<html><body>404 Not Found</body></html>";
    EXPECT_THAT(Extract(text(page), text(update_)),
                HasMessage("Invalid ZIP archive: no end of central directory record"));
    // Only the start is compared, since what follows the colon is the reason for the failed open.
    EXPECT_THAT(Extract(text(root_ / "missing.zip"), text(update_)),
                HasMessage(::testing::StartsWith("Could not open archive " + text(root_ / "missing.zip") + ": ")));
    EXPECT_FALSE(fs::exists(update_));
}

}  // namespace
}  // namespace qo::ziputils
