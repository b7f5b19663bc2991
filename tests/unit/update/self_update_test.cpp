/*
 * Tests the three file jobs of a self-update: checking the signatures of the unpacked programs,
 * moving a new updater over the installed one, and cleaning up the backup and the update
 * directory. Paths, verifier and files are fakes, and the last two write to one journal, which
 * lets the tests check the order of steps across them. The file map shows what is left on disk
 * afterwards.
 */
#include "update/self_update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/fake_event_log.h"
#include "support/fake_files.h"
#include "support/fake_install_paths.h"
#include "support/fake_signed_file_verifier.h"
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
// The fixture sets no path for the backup. It lies beside the service program, whose path the
// clean-up has to resolve first.
constexpr char kBackup[] = "C:\\Program Files\\Quorvane\\backup.exe";

class SelfUpdateTest : public ::testing::Test {
protected:
    // The starting state is that of a service already replaced while the updater is still the old
    // one.
    SelfUpdateTest() {
        files.files = {{kServiceExe, "new service"}, {kInstalledUpdater, "old updater"}};
        paths.updateDirPath = std::string(kUpdateDir);
        paths.serviceExePath = std::string(kServiceExe);
        paths.updaterExePath = std::string(kInstalledUpdater);
    }

    // Adds to the files already there, so a test can put a backup or other files in place before
    // or after this call.
    void unpackedUpdate() {
        files.files[kNewUpdater] = "new updater";
        files.files[kNewService] = "new service";
    }

    // Verifications, deletes, moves and tree removals, in order.
    std::vector<std::string> journal;
    // The fakes keep a reference to the journal, and selfUpdate refers to the fakes, so this order
    // of declaration has to stay.
    qo::testing::FakeFiles files{journal};
    qo::testing::FakeSignedFileVerifier verifier{journal};
    qo::testing::FakeProgramPaths paths;
    SelfUpdate selfUpdate{paths, verifier, files};
    CapturedLog log{"debug"};
};

TEST_F(SelfUpdateTest, TheUnpackedProgramsMustPassTheSignatureCheck) {
    const std::string verifyService = std::string("verify ") + kNewService;
    const std::string verifyUpdater = std::string("verify ") + kNewUpdater;
    struct Case {
        const char* name;
        bool updaterInPackage;
        std::vector<Outcome> verifications;  // in the order of the checks
        std::vector<std::string> checked;
        std::string error;  // none when empty
    };
    // The service program is checked first and its failure ends the check, so the updater is not
    // looked at. A package without an updater passes, but a missing service program is still
    // handed to the verifier, whose error comes back.
    const Case cases[] = {
        {"both signed", true, {Outcome(), Outcome()}, {verifyService, verifyUpdater}, ""},
        {"no updater in the package", false, {Outcome()}, {verifyService}, ""},
        {"service program of another publisher", true,
         {Error("Error in finding PE file certificate signer: Quorvane")}, {verifyService},
         "Error in finding PE file certificate signer: Quorvane"},
        {"no service program", false,
         {Error("Error during opening file: The system cannot find the file specified.")}, {verifyService},
         "Error during opening file: The system cannot find the file specified."},
        {"unsigned updater", true, {Outcome(), Error(std::string("File ") + kNewUpdater + " does not contain any certificate")},
         {verifyService, verifyUpdater}, std::string("File ") + kNewUpdater + " does not contain any certificate"},
    };
    for (const Case& c : cases) {
        journal.clear();
        // The map is replaced for each row, so an updater from the row before cannot turn up in a
        // package that should have none.
        files.files = {{kServiceExe, "old service"}, {kNewService, "new service"}};
        if (c.updaterInPackage) files.files[kNewUpdater] = "new updater";
        // Answers left over from an earlier row would otherwise be given to the wrong check.
        verifier.verifications.clearQueue();
        for (const Outcome& answer : c.verifications) verifier.verifications.queue({answer});

        const Outcome checked = selfUpdate.CheckUnpackedPrograms();

        if (c.error.empty()) {
            EXPECT_THAT(checked, IsOk()) << c.name;
        } else {
            EXPECT_THAT(checked, HasMessage(c.error)) << c.name;
        }
        // The whole journal is compared, so a move or delete during the check would fail the row
        // as well as a missing verification.
        EXPECT_EQ(journal, c.checked) << c.name;
    }
    // A path that cannot be resolved comes back with its own message, without a prefix.
    paths.updateDirPath = Error("no exe path");
    EXPECT_THAT(selfUpdate.CheckUnpackedPrograms(), HasMessage("no exe path"));
}

TEST_F(SelfUpdateTest, NothingToInstallWithoutANewUpdater) {
    // An update without a new updater is a success: nothing is verified, moved or logged.
    ASSERT_THAT(selfUpdate.UpdateUpdaterBinary(), IsOk());
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");
    EXPECT_THAT(log.journal.lines(), IsEmpty());
}

TEST_F(SelfUpdateTest, AVerifiedNewUpdaterReplacesTheInstalledOne) {
    unpackedUpdate();

    ASSERT_THAT(selfUpdate.UpdateUpdaterBinary(), IsOk());

    // The check has to come before the move; the other way round, a refused program would already
    // be installed.
    EXPECT_THAT(journal, ElementsAre(std::string("verify ") + kNewUpdater,
                                           std::string("move ") + kNewUpdater + " -> " + kInstalledUpdater));
    EXPECT_EQ(files.files[kInstalledUpdater], "new updater");
    EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Verifying updater PE file certificate"));
}

TEST_F(SelfUpdateTest, AnUnanswerableLookupStillGoesOnToTheCheck) {
    // The lookup fails instead of answering no. Taking that for a missing file would end in the
    // quiet success of a package without an updater, so the verifier is asked and its error is
    // what the caller sees.
    files.unreadable.insert(kNewUpdater);
    verifier.verifications = Error("Could not open file: Access is denied.");

    EXPECT_THAT(selfUpdate.UpdateUpdaterBinary(),
                HasMessage("Could not validate PE file certificate: Could not open file: Access is denied."));
}

TEST_F(SelfUpdateTest, AnUpdaterThatFailsItsCheckIsNotInstalledAndGoesWithTheCleanUp) {
    unpackedUpdate();
    files.files[kBackup] = "old service";
    verifier.verifications = Error("Signed by the wrong publisher");

    EXPECT_THAT(selfUpdate.UpdateUpdaterBinary(),
                HasMessage("Could not validate PE file certificate: Signed by the wrong publisher"));
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");

    // The refused updater is still in the update directory, so the clean-up takes it away with the
    // unpacked service and the backup. The two installed programs are left.
    ASSERT_THAT(selfUpdate.CleanupUpdateFiles(), IsOk());
    EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kServiceExe, "new service"},
                                                              {kInstalledUpdater, "old updater"}}));
}

TEST_F(SelfUpdateTest, AMissingInstalledUpdaterIsReplacedAllTheSame) {
    unpackedUpdate();
    // The move must not depend on a file to replace.
    files.files.erase(kInstalledUpdater);

    ASSERT_THAT(selfUpdate.UpdateUpdaterBinary(), IsOk());
    EXPECT_EQ(files.files[kInstalledUpdater], "new updater");
}

TEST_F(SelfUpdateTest, ARefusedReplacementLeavesTheInstalledUpdaterInPlace) {
    unpackedUpdate();
    files.moveFailure = "The process cannot access the file because it is being used by another process.";

    EXPECT_THAT(selfUpdate.UpdateUpdaterBinary(),
                HasMessage("The process cannot access the file because it is being used by another process."));
    // A refused move changes neither side: the old updater stays usable and the new one stays
    // where it was unpacked.
    EXPECT_EQ(files.files[kInstalledUpdater], "old updater");
    EXPECT_EQ(files.files[kNewUpdater], "new updater");
}

TEST_F(SelfUpdateTest, PathFailuresComeBackAsTheStepsSay) {
    paths.updateDirPath = Error("no exe path");
    EXPECT_THAT(selfUpdate.UpdateUpdaterBinary(), HasMessage("no exe path"));
    // The clean-up puts its own prefix before the path error, while UpdateUpdaterBinary passes the
    // same error on as it is.
    EXPECT_THAT(selfUpdate.CleanupUpdateFiles(), HasMessage("Could not resolve service update dir path: no exe path"));
    // Each path is restored before the next one is broken, so a message can come from one cause
    // only.
    paths.updateDirPath = std::string(kUpdateDir);

    paths.serviceExePath = Error("no exe path");
    EXPECT_THAT(selfUpdate.CleanupUpdateFiles(), HasMessage("Could not resolve service exe file: no exe path"));
    paths.serviceExePath = std::string(kServiceExe);

    // Without an unpacked updater the call would succeed before it needed the installed updater's
    // path.
    unpackedUpdate();
    paths.updaterExePath = Error("no exe path");
    EXPECT_THAT(selfUpdate.UpdateUpdaterBinary(), HasMessage("no exe path"));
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
        journal.clear();
        if (c.backup) files.files[kBackup] = "old service";
        if (c.update) unpackedUpdate();

        ASSERT_THAT(selfUpdate.CleanupUpdateFiles(), IsOk()) << c.name;

        EXPECT_EQ(files.files, (std::map<std::string, std::string>{{kServiceExe, "new service"},
                                                                  {kInstalledUpdater, "updater"}}))
            << c.name;
        // The tree removal is the last entry in each row, so a backup is deleted before it. It is
        // also journalled when there is no update directory, whereas the backup's delete appears
        // only when the file exists: two entries or one.
        EXPECT_EQ(journal.back(), std::string("remove tree ") + kUpdateDir) << c.name;
        EXPECT_EQ(journal.size(), c.backup ? 2u : 1u) << c.name;
    }
}

TEST_F(SelfUpdateTest, ABackupThatCannotBeDeletedKeepsTheUpdateDirectoryForNow) {
    unpackedUpdate();
    files.files[kBackup] = "old service";
    files.deleteFailures[kBackup] = "Access is denied.";

    EXPECT_THAT(selfUpdate.CleanupUpdateFiles(),
                HasMessage("Could not remove previous backup file: Access is denied."));
    // The failed delete ends the clean-up before the tree removal, so the unpacked files are still
    // there for another run.
    EXPECT_TRUE(files.files.contains(kNewUpdater));
}

TEST_F(SelfUpdateTest, ATreeThatCannotBeRemovedIsReportedUnwrapped) {
    unpackedUpdate();
    files.removeTreeFailure = "Access is denied.";
    EXPECT_THAT(selfUpdate.CleanupUpdateFiles(), HasMessage("Access is denied."));
}

}  // namespace
}  // namespace qo::update
