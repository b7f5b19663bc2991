/*
 * Takes the updater's lock through real files in a scratch directory and watches the file itself.
 * A try has three outcomes: an error, an empty optional while someone else holds the lock, or the
 * lock. Hence the checks look first at the Result and then at what it holds. An inner scope ends a
 * lock's life, and the file must be gone right after it. The agent's side, InstalledUpdaterLocks,
 * contends for the same file through the path of the updater's program.
 */
#include "update/updater_lock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "support/fake_install_paths.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo::update {
namespace {

using qo::testing::HoldsSystemError;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

TEST(UpdaterLock, OneHolderAtATimeAndNoFileLeftBehind) {
    const ScratchDir dir;
    const std::filesystem::path file = dir / "updater.lock";
    {
        Result<std::optional<UpdaterLock>> first = UpdaterLock::tryTake(utf8Path(file));
        ASSERT_TRUE(first && *first);
        EXPECT_TRUE(std::filesystem::exists(file));

        // Both tries come from one process, so a lock that let its own process in again would fail
        // here.
        const Result<std::optional<UpdaterLock>> second = UpdaterLock::tryTake(utf8Path(file));
        ASSERT_TRUE(second);
        EXPECT_FALSE(*second);
        // Not even a reader gets in while it is held.
        const UniqueFileHandle reader(CreateFileW(file.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The reader shares everything, so its own flags cannot cause the conflict: the refusal
        // comes from the holder's handle.
        EXPECT_FALSE(reader);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_FALSE(std::filesystem::exists(file));

    const Result<std::optional<UpdaterLock>> again = UpdaterLock::tryTake(utf8Path(file));
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again);
}

TEST(UpdaterLock, AFileLeftThereIsTakenAndGoesWithTheLock) {
    const ScratchDir dir;
    const std::filesystem::path file = dir / "updater.lock";
    // A file that merely exists does not mean the lock is held; only an open handle does.
    writeFileBytes(file, "left by someone");
    {
        const Result<std::optional<UpdaterLock>> lock = UpdaterLock::tryTake(utf8Path(file));
        ASSERT_TRUE(lock && *lock);
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(UpdaterLock, ANoPlaceForTheFileIsAnError) {
    const ScratchDir dir;
    EXPECT_THAT(UpdaterLock::tryTake(utf8Path(dir / "missing" / "updater.lock")),
                HoldsSystemError(ERROR_PATH_NOT_FOUND));
}

// As the agent's start-up maintenance takes it while an updater runs.
TEST(UpdaterLock, TheAgentGetsNoneWhileTheUpdaterHoldsItAndHoldsItUntilItLetsGo) {
    const ScratchDir dir;
    const std::filesystem::path file = dir / "updater.lock";
    qo::testing::FakeProgramPaths paths;
    // The lock's path is derived from this one, so agent and test meet at the same file. The
    // program itself need not exist.
    paths.updaterExePath = utf8Path(dir / "quorvane-orchestrator-updater.exe");
    InstalledUpdaterLocks agent(paths);
    {
        const Result<std::optional<UpdaterLock>> updater = UpdaterLock::tryTake(utf8Path(file));
        ASSERT_TRUE(updater && *updater);
        const Result<std::unique_ptr<HeldUpdaterLock>> refused = agent.tryTake();
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, nullptr);
    }
    Result<std::unique_ptr<HeldUpdaterLock>> held = agent.tryTake();
    ASSERT_TRUE(held && *held);
    const Result<std::optional<UpdaterLock>> updater = UpdaterLock::tryTake(utf8Path(file));
    ASSERT_TRUE(updater);
    EXPECT_FALSE(*updater);

    held->reset();
    EXPECT_FALSE(std::filesystem::exists(file));

    // The agent asks for the path on each try, so a change made after its construction still
    // counts.
    paths.updaterExePath = Error("no exe path");
    EXPECT_THAT(agent.tryTake(), qo::testing::HasMessage("no exe path"));
}

TEST(UpdaterLock, TheFileLiesBesideTheUpdater) {
    EXPECT_EQ(updaterLockPath("C:\\Program Files\\Quorvane\\quorvane-orchestrator-updater.exe"),
              "C:\\Program Files\\Quorvane\\updater.lock");
}

}  // namespace
}  // namespace qo::update
