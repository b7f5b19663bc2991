#include "update/self_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fake_event_log.h"
#include "support/result_matchers.h"

namespace qo::update {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::HasMessage;
using qo::testing::IsOk;

constexpr char kUpdateDir[] = "C:\\Program Files\\Quorvane\\update";
constexpr char kNewUpdater[] = "C:\\Program Files\\Quorvane\\update\\orchestrator\\quorvane-orchestrator-updater.exe";
constexpr char kNewService[] = "C:\\Program Files\\Quorvane\\update\\orchestrator\\quorvane-orchestrator-service.exe";
constexpr char kInstalledUpdater[] = "C:\\Program Files\\Quorvane\\quorvane-orchestrator-updater.exe";
constexpr char kServiceExe[] = "C:\\Program Files\\Quorvane\\quorvane-orchestrator-service.exe";
constexpr char kBackup[] = "C:\\Program Files\\Quorvane\\backup.exe";

// Files as a set of paths (each holding its own path's origin as content),
// with a failure per operation that the test can set.
class FakeFiles {
public:
    std::map<std::string, std::string> files;  // path -> where its content came from
    std::set<std::string> unreadable;          // the system answers with an error, not "not found"
    std::map<std::string, std::string> deleteFailures;
    std::string moveFailure;
    std::string removeTreeFailure;
    Outcome verification;
    std::vector<std::string> journal;

    SelfUpdateWorld world() {
        SelfUpdateWorld w;
        w.updateDirPath = [] { return Result<std::string>(std::string(kUpdateDir)); };
        w.serviceExePath = [] { return Result<std::string>(std::string(kServiceExe)); };
        w.updaterExePath = [] { return Result<std::string>(std::string(kInstalledUpdater)); };
        w.verifySignedFile = [this](const std::string& path) {
            journal.push_back("verify " + path);
            return verification;
        };
        w.isAbsent = [this](const std::string& path) { return !files.contains(path) && !unreadable.contains(path); };
        w.deleteFile = [this](const std::string& path) -> Outcome {
            journal.push_back("delete " + path);
            if (const auto failure = deleteFailures.find(path); failure != deleteFailures.end()) {
                return Error(failure->second);
            }
            if (files.erase(path) == 0) return Error("The system cannot find the file specified.");
            return {};
        };
        w.moveFile = [this](const std::string& from, const std::string& to) -> Outcome {
            journal.push_back("move " + from + " -> " + to);
            if (!moveFailure.empty()) return Error(moveFailure);
            const auto source = files.find(from);
            if (source == files.end()) return Error("The system cannot find the file specified.");
            files[to] = source->second;
            files.erase(source);
            return {};
        };
        w.removeTree = [this](const std::string& path) -> Outcome {
            journal.push_back("remove tree " + path);
            if (!removeTreeFailure.empty()) return Error(removeTreeFailure);
            std::erase_if(files, [&](const auto& file) { return file.first.rfind(path + "\\", 0) == 0; });
            return {};
        };
        return w;
    }
};

class SelfUpdateTest : public ::testing::Test {
protected:
    SelfUpdateTest() {
        files.files = {{kServiceExe, "new service"}, {kInstalledUpdater, "old updater"}};
    }

    void unpackedUpdate() {
        files.files[kNewUpdater] = "new updater";
        files.files[kNewService] = "new service";
    }

    FakeFiles files;
    CapturedLog log{"debug"};
};

TEST_F(SelfUpdateTest, NothingToInstallWithoutANewUpdater) {
    ASSERT_THAT(UpdateUpdaterBinary(files.world()), IsOk());
    EXPECT_THAT(files.journal, IsEmpty());
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");
    EXPECT_THAT(log.journal.lines(), IsEmpty());
}

TEST_F(SelfUpdateTest, AVerifiedNewUpdaterReplacesTheInstalledOne) {
    unpackedUpdate();

    ASSERT_THAT(UpdateUpdaterBinary(files.world()), IsOk());

    EXPECT_THAT(files.journal, ElementsAre(std::string("verify ") + kNewUpdater,
                                           std::string("move ") + kNewUpdater + " -> " + kInstalledUpdater));
    EXPECT_EQ(files.files[kInstalledUpdater], "new updater");
    EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Verifying updater PE file certificate"));
}

TEST_F(SelfUpdateTest, AnUnanswerableLookupStillGoesOnToTheCheck) {
    files.unreadable.insert(kNewUpdater);
    files.verification = Error("Could not open file: Access is denied.");

    EXPECT_THAT(UpdateUpdaterBinary(files.world()),
                HasMessage("Could not validate PE file certificate: Could not open file: Access is denied."));
}

TEST_F(SelfUpdateTest, AnUpdaterThatFailsItsCheckIsNotInstalledAndGoesWithTheCleanUp) {
    unpackedUpdate();
    files.files[kBackup] = "old service";
    files.verification = Error("Signed by the wrong publisher");

    EXPECT_THAT(UpdateUpdaterBinary(files.world()),
                HasMessage("Could not validate PE file certificate: Signed by the wrong publisher"));
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");

    ASSERT_THAT(CleanupUpdateFiles(files.world()), IsOk());
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kServiceExe, "new service"},
                                                              {kInstalledUpdater, "old updater"}}));
}

TEST_F(SelfUpdateTest, AMissingInstalledUpdaterIsReplacedAllTheSame) {
    unpackedUpdate();
    files.files.erase(kInstalledUpdater);

    ASSERT_THAT(UpdateUpdaterBinary(files.world()), IsOk());
    EXPECT_EQ(files.files[kInstalledUpdater], "new updater");
}

TEST_F(SelfUpdateTest, ARefusedReplacementLeavesTheInstalledUpdaterInPlace) {
    unpackedUpdate();
    files.moveFailure = "The process cannot access the file because it is being used by another process.";

    EXPECT_THAT(UpdateUpdaterBinary(files.world()),
                HasMessage("The process cannot access the file because it is being used by another process."));
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");
    EXPECT_EQ(files.files[kNewUpdater], "new updater");
}

TEST_F(SelfUpdateTest, PathFailuresComeBackAsTheStepsSay) {
    SelfUpdateWorld noUpdateDir = files.world();
    noUpdateDir.updateDirPath = [] { return Result<std::string>(Error("no exe path")); };
    EXPECT_THAT(UpdateUpdaterBinary(noUpdateDir), HasMessage("no exe path"));
    EXPECT_THAT(CleanupUpdateFiles(noUpdateDir), HasMessage("Could not resolve service update dir path: no exe path"));

    SelfUpdateWorld noServiceExe = files.world();
    noServiceExe.serviceExePath = [] { return Result<std::string>(Error("no exe path")); };
    EXPECT_THAT(CleanupUpdateFiles(noServiceExe), HasMessage("Could not resolve service exe file: no exe path"));

    unpackedUpdate();
    SelfUpdateWorld noUpdaterPath = files.world();
    noUpdaterPath.updaterExePath = [] { return Result<std::string>(Error("no exe path")); };
    EXPECT_THAT(UpdateUpdaterBinary(noUpdaterPath), HasMessage("no exe path"));
    EXPECT_EQ(files.files[kNewUpdater], "new updater");
}

TEST_F(SelfUpdateTest, CleanupRemovesTheBackupAndTheUpdateDirectory) {
    struct Case {
        const char* name;
        bool backup;
        bool update;
    };
    const Case cases[] = {
        {"both", true, true},
        {"backup only", true, false},
        {"update only", false, true},
        {"nothing left behind", false, false},
    };
    for (const Case& c : cases) {
        files.files = {{kServiceExe, "new service"}, {kInstalledUpdater, "updater"}};
        files.journal.clear();
        if (c.backup) files.files[kBackup] = "old service";
        if (c.update) unpackedUpdate();

        ASSERT_THAT(CleanupUpdateFiles(files.world()), IsOk()) << c.name;

        EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kServiceExe, "new service"},
                                                                  {kInstalledUpdater, "updater"}}))
            << c.name;
        EXPECT_EQ(files.journal.back(), std::string("remove tree ") + kUpdateDir) << c.name;
        EXPECT_EQ(files.journal.size(), c.backup ? 2u : 1u) << c.name;
    }
}

TEST_F(SelfUpdateTest, ABackupThatCannotBeDeletedKeepsTheUpdateDirectoryForNow) {
    unpackedUpdate();
    files.files[kBackup] = "old service";
    files.deleteFailures[kBackup] = "Access is denied.";

    EXPECT_THAT(CleanupUpdateFiles(files.world()),
                HasMessage("Could not remove previous backup file: Access is denied."));
    EXPECT_TRUE(files.files.contains(kNewUpdater));
}

TEST_F(SelfUpdateTest, ATreeThatCannotBeRemovedIsReportedUnwrapped) {
    unpackedUpdate();
    files.removeTreeFailure = "Access is denied.";
    EXPECT_THAT(CleanupUpdateFiles(files.world()), HasMessage("Access is denied."));
}

}  // namespace
}  // namespace qo::update
