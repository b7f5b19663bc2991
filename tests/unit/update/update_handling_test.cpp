/*
 * Plays a server's version offers to UpdateHandling and checks which steps it takes, in what
 * order, and what it reports. The fakes write into one journal that is compared with fullRun() or
 * a part of it, while errors go to a collector and messages to a captured log. Three things can
 * hold an offer back over time: an updater that was just started, the back-off stored in the
 * settings and the updater's lock. The tests move the fake clock or swap the agent's coordination
 * to tell them apart.
 */
#include "update/update_handling.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "registry/settings_store.h"
#include "support/error_collector.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/fake_files.h"
#include "support/fake_install_paths.h"
#include "support/fake_program_launcher.h"
#include "support/fake_server_locator.h"
#include "support/fake_update_files.h"
#include "support/fake_update_package.h"
#include "support/fake_updater_locks.h"
#include "support/memory_settings.h"

namespace qo::update {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::ErrorCollector;
using qo::testing::FakeClock;

// The directory of this file is the one that a run removes at its end, whether the update
// succeeded or not.
constexpr char kZip[] = "C:\\Temp\\qo-update-5f\\update.zip";
constexpr char kApi[] = "https://api.test:443";
// The hash expected in the stored record when the package could be hashed.
constexpr char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// The clean-up journalled with whether the update files are held.
class CheckedUpdateFiles final : public qo::testing::FakeUpdateFiles {
public:
    CheckedUpdateFiles(std::vector<std::string>& journal, std::function<bool()> heldElsewhere)
        : FakeUpdateFiles(journal), heldElsewhere_(std::move(heldElsewhere)) {}

    Outcome CleanupUpdateFiles() override {
        // The lock is probed at the moment of the clean-up, so the entry shows whether the update
        // files were held just then.
        journal_.push_back(std::string("clean up") + (heldElsewhere_() ? " locked" : " unlocked"));
        return cleanups.next();
    }

private:
    std::function<bool()> heldElsewhere_;
};

// Tree removals journalled as "remove <path>"; they always succeed.
class Removals final : public qo::testing::FakeFiles {
public:
    explicit Removals(std::vector<std::string>& journal) : FakeFiles(journal) {}

    Outcome removeTree(const std::string& path) override {
        journal_.push_back("remove " + path);
        return {};
    }
};

// Every outside step played by the test and journalled in order.
class UpdateTest : public ::testing::Test {
public:
    // The members of this fixture are public because the tables' lambdas reach them through an
    // UpdateTest reference, which protected members would not allow from a derived test.
    UpdateTest() { package.downloadPaths = std::string(kZip); }

    // Whether another task would have to wait for the update files.
    bool heldElsewhere() {
        // The try runs on a thread of its own because trying a std::mutex again on the thread that
        // holds it is undefined. A lock it does get is given back at once, and get() waits for the
        // answer.
        return !std::async(std::launch::async, [this] {
                    if (!coordination.filesLock().try_lock()) return false;
                    coordination.filesLock().unlock();
                    return true;
                }).get();
    }

    void handle(const std::string& version, const std::string& updateURL = "/packages/agent.zip") {
        // Calls in one test share this coordination, so an updater started by one offer is still
        // known at the next.
        handleIn(coordination, version, updateURL);
    }

    // As the agent started again after the updater's run (no updater of its
    // own at work) sees the answer.
    void handleInANewAgent(const std::string& version) {
        // Only the coordination is new. The settings and the stored failure record are kept, so a
        // fresh agent can be held back by the record but not by an updater it never started.
        UpdateCoordination fresh(clock);
        handleIn(fresh, version, "/packages/agent.zip");
    }

    void handleIn(UpdateCoordination& agent, const std::string& version, const std::string& updateURL) {
        // A new handling is built for each offer; a test that needs one to live across offers
        // calls offer() itself.
        offer(UpdateHandling(settings, store, locator, package, updateFiles, paths, launcher, files, agent, locks,
                             failures),
              version, updateURL);
    }

    void offer(UpdateHandling&& handling, const std::string& version, const std::string& updateURL) {
        // Inside this function the parameter has a name and is an lvalue, so the call picks the
        // other overload and does not recurse.
        offer(handling, version, updateURL);
    }

    void offer(UpdateHandling& handling, const std::string& version,
               const std::string& updateURL = "/packages/agent.zip") {
        api::PutStatusResponse response;
        response.Version = version;
        response.UpdateURL = updateURL;
        handling.handleUpdateURLResponse(response, errors.queue());
    }

    // The journal of a complete update. Other tests take its first entries by number, so a step
    // added or moved here shifts their counts. The updater's lock goes back before the updater is
    // started, since that program needs it, and the download is removed last.
    static std::vector<std::string> fullRun() {
        return {"take updater lock",
                "make download directory",
                std::string("download https://api.test:443/packages/agent.zip into ") + kZip,
                std::string("hash ") + kZip,
                "clean up locked",
                std::string("extract ") + kZip + " into C:\\Agent\\update",
                "check unpacked programs",
                "release updater lock",
                "start C:\\Agent\\quorvane-orchestrator-updater.exe",
                "remove C:\\Temp\\qo-update-5f"};
    }

    UpdateSettings settings{.autoUpdateEnabled = true, .appVersion = "1.0.29264"};
    FakeClock clock;
    // Declared before the update files, whose probe uses it.
    UpdateCoordination coordination{clock};
    CapturedLog log{"debug"};
    ErrorCollector errors;
    std::vector<std::string> journal;
    qo::testing::FakeServerLocator locator;
    qo::testing::FakeUpdatePackage package{journal};
    // The lambda is stored now and called during a clean-up, when the fixture is complete.
    CheckedUpdateFiles updateFiles{journal, [this] { return heldElsewhere(); }};
    qo::testing::FakeProgramPaths paths;
    qo::testing::FakeProgramLauncher launcher{journal};
    Removals files{journal};
    qo::testing::FakeUpdaterLocks locks{journal};
    qo::testing::MemorySettings key;
    registry::SettingsStore store{key, key};
    FailedUpdates failures{store, clock};
};

TEST_F(UpdateTest, AnotherVersionIsDownloadedUnpackedAndHandedToTheUpdater) {
    // Newer, older and differently written versions are all installed: what counts is that the
    // offer differs from the running version, not that it is higher.
    for (const char* version : {"1.0.30000", "1.0.29263", "v2"}) {
        journal.clear();
        log.journal.clear();
        clock.advance(kUpdaterRunBound);  // past the run of the updater the version before started
        handle(version);
        EXPECT_EQ(journal, fullRun()) << version;
        EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Updating agent", "Info: Downloading new agent",
                                                     "Info: Extracting update zip", "Info: Updating service"));
    }
    EXPECT_THAT(errors.messages(), IsEmpty());
}

TEST_F(UpdateTest, AStartedUpdaterHasTheUpdateToItselfForItsRunBound) {
    handle("1.0.30000");
    ASSERT_EQ(journal, fullRun());

    // The answer to the report sent again in the same cycle, and one just
    // before the bound: the updater has not stopped the agent yet.
    for (const Duration later : {Duration::zero(), Duration(kUpdaterRunBound) - std::chrono::seconds(1)}) {
        journal.clear();
        clock.advance(later);
        handle("1.0.30000");
        EXPECT_THAT(journal, IsEmpty());
    }
    EXPECT_THAT(log.journal.lines(),
                ::testing::Contains("Info: The updater started for this update is still at work, leaving the update to it"));

    // An updater that never stopped the agent is not waited for any longer.
    journal.clear();
    // This second completes the bound, and at the bound itself the offer is taken again. The
    // stored record for this version must have run out by then too, so the bound cannot be shorter
    // than the first back-off.
    clock.advance(std::chrono::seconds(1));
    handle("1.0.30000");
    EXPECT_EQ(journal, fullRun());
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// Only the back-off holds it off, not the updater's run bound.
TEST_F(UpdateTest, AnUpdateThatStartedNoUpdaterWaitsOnlyForItsBackoff) {
    // The start is attempted and journalled but fails, so no updater may be noted as at work;
    // otherwise the second offer would have to wait for the run bound.
    launcher.detachedStarts = Error("The system cannot find the file specified.");
    handle("1.0.30000");
    journal.clear();
    clock.advance(kUpdateBackoff[0]);
    handle("1.0.30000");
    EXPECT_EQ(journal, fullRun());
    // Waits for the expected number of reports before reading them, so that the list is not
    // compared too early.
    ASSERT_TRUE(errors.awaitCount(2));
    EXPECT_THAT(errors.messages(), ElementsAre("Could not start autoupdate service: The system cannot find the file specified.",
                                               "Could not start autoupdate service: The system cannot find the file specified."));
}

// Each road records the try before the agent can be stopped; the record
// ends with the agent of the new version, or an offer of another.
TEST_F(UpdateTest, AFailedOfferIsNotDownloadedAgainUntilItsBackoffHasPassed) {
    struct Case {
        const char* name;
        std::function<void(UpdateTest&)> arrange;
    };
    // The first row fails at the check of the unpacked programs, the second starts an updater
    // whose new version never comes up. Both must leave a record with a count of 1.
    const Case cases[] = {
        {"package refused",
         [](UpdateTest& t) { t.updateFiles.checks = Error("Error in finding PE file certificate signer: Quorvane"); }},
        {"updater rolled back", [](UpdateTest&) {}},
    };
    for (const Case& c : cases) {
        UpdateTest& t = *this;
        // Without this the second row would carry on the count of the first.
        key.values.clear();
        c.arrange(t);
        handle("1.0.30000");
        ASSERT_EQ(key.values.at("update_failure"),
                  std::string("1.0.30000 ") + kSha + " " + registry::formatUtcTime(clock.wallNow()) + " 1")
            << c.name;

        // The old agent again, within the back-off.
        journal.clear();
        clock.advance(kUpdateBackoff[0] - std::chrono::seconds(1));
        // The new coordination knows of no updater, so an empty journal here can only come from
        // the stored record.
        handleInANewAgent("1.0.30000");
        EXPECT_THAT(journal, IsEmpty()) << c.name;

        clock.advance(std::chrono::seconds(1));
        handleInANewAgent("1.0.30000");
        // Entry 1 follows the taking of the updater's lock, so the update has really begun again.
        EXPECT_EQ(journal.at(1), "make download directory") << c.name;
        // The version has nine characters and the space after it makes ten; the record's last
        // character is the count.
        EXPECT_EQ(key.values.at("update_failure").value().substr(0, 10), "1.0.30000 ") << c.name;
        EXPECT_EQ(key.values.at("update_failure").value().back(), '2') << c.name;
        updateFiles.checks = Outcome();
        // Both rows use the fixture's coordination, so an updater started in one must be past its
        // bound before the next.
        clock.advance(kUpdaterRunBound);
    }

    // The agent of the new version is offered what it runs.
    settings.appVersion = "1.0.30000";
    journal.clear();
    handleInANewAgent("1.0.30000");
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_FALSE(key.values.contains("update_failure"));
}

TEST_F(UpdateTest, APackageThatCannotBeHashedIsStillTriedAndRecordedByItsVersion) {
    package.hashes = Error("Access is denied.");
    handle("1.0.30000");
    EXPECT_EQ(journal, fullRun());
    // A dash takes the place of the missing hash, so the record still has four fields and the
    // version alone identifies the offer.
    EXPECT_EQ(key.values.at("update_failure"), "1.0.30000 - 2026-12-16T10:00:00Z 1");
    EXPECT_THAT(log.journal.lines(), ::testing::Contains("Warning: Could not hash the update package: Access is denied."));
}

TEST_F(UpdateTest, NothingHappensWithoutAnotherVersionOrWithUpdatesOff) {
    // A leading v and build metadata do not make another version, and an empty version is no
    // offer.
    const std::pair<const char*, const char*> cases[] = {
        {"empty version", ""}, {"equal", "1.0.29264"}, {"leading v", "v1.0.29264"}, {"build metadata", "1.0.29264+b7"}};
    for (const auto& [name, version] : cases) {
        handle(version);
        EXPECT_THAT(journal, IsEmpty()) << name;
    }
    // With updates switched off a different version is passed over in silence, unlike an offer
    // refused through server_updates, which is logged.
    settings.autoUpdateEnabled = false;
    handle("1.0.30000");
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(log.journal.lines(), IsEmpty());
    EXPECT_THAT(errors.messages(), IsEmpty());
}

std::string notDownloaded(const std::string& version) {
    return "Info: The server offers version " + version + ": not downloaded, server_updates is not \"yes\"";
}

// Versions managed on the machine: an offer, up or down, is said once per
// version offered, and nothing is fetched until the administrator allows it.
TEST_F(UpdateTest, WithServerUpdatesOffAnOfferIsSaidOncePerVersionAndNothingIsFetched) {
    key.values["server_updates"] = "no";
    // One handling takes the whole series here, whereas handle() would build a new one for each
    // offer.
    UpdateHandling handling(settings, store, locator, package, updateFiles, paths, launcher, files, coordination,
                            locks, failures);
    // The first 30000 is said and its repeat is not; 29263 is said; 29264 is the running version
    // and no offer; 29263 after it is still the version last said, so it stays quiet. That leaves
    // two lines.
    for (const char* version : {"1.0.30000", "1.0.30000", "1.0.29263", "1.0.29264", "1.0.29263"}) {
        offer(handling, version);
    }
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(log.journal.lines(), ElementsAre(notDownloaded("1.0.30000"), notDownloaded("1.0.29263")));

    // The setting is read again at the offer, so the change takes effect in a handling that
    // already exists.
    key.values["server_updates"] = "yes";
    offer(handling, "1.0.29263");
    EXPECT_EQ(journal, fullRun());

    // Refused again after a change of mind: said again.
    journal.clear();
    log.journal.clear();
    // Any text other than yes refuses, not just no.
    key.values["server_updates"] = "managed locally";
    // The run above started an updater, so its bound has to pass before the setting alone can hold
    // the offer.
    clock.advance(kUpdaterRunBound);
    offer(handling, "1.0.29263");
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_THAT(log.journal.lines(), ElementsAre(notDownloaded("1.0.29263")));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

TEST_F(UpdateTest, MalformedVersionsAreReportedAndNothingElseHappens) {
    handle("latest");
    // The offer is well formed this time; the agent's own version is the one that cannot be
    // compared.
    settings.appVersion = "dev";
    handle("1.0.30000");

    EXPECT_THAT(journal, IsEmpty());
    ASSERT_TRUE(errors.awaitCount(2));
    EXPECT_THAT(errors.messages(), ElementsAre("Malformed version: latest", "Malformed version: dev"));
}

TEST_F(UpdateTest, TheUpdateUrlLosesOneLeadingSlashOnly) {
    // The base has no slash at its end, so one is always put between the parts. A single leading
    // slash of the path is dropped for it, and a second one is kept.
    EXPECT_EQ(updateDownloadURL(kApi, "/packages/agent.zip"), "https://api.test:443/packages/agent.zip");
    EXPECT_EQ(updateDownloadURL(kApi, "packages/agent.zip"), "https://api.test:443/packages/agent.zip");
    EXPECT_EQ(updateDownloadURL(kApi, "//packages/agent.zip"), "https://api.test:443//packages/agent.zip");
}

TEST_F(UpdateTest, AnEmptyUpdateUrlIsOnlyADebugMessage) {
    handle("1.0.30000", "");

    // The empty URL is noticed after the lock and the directory were taken, so both still have to
    // be given back. It is logged and not queued as an error.
    EXPECT_THAT(journal, ElementsAre("take updater lock", "make download directory", "release updater lock",
                                     "remove C:\\Temp\\qo-update-5f"));
    EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Updating agent", "Info: Downloading new agent",
                                                 "Info: Could not download update zip: empty update zip url"));
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// A failed extraction also takes what it had unpacked; the updater's lock
// goes back on every way out.
TEST_F(UpdateTest, EachFailingStepIsReportedAndEndsTheUpdateWithTheDownloadRemoved) {
    struct Case {
        const char* name;
        std::function<void(UpdateTest&)> arrange;
        // The failing step counts as run when it journals itself: a failed download gives 3, while
        // a missing server address ends the update after the directory, at 2.
        std::size_t stepsRun;  // of fullRun(), before the removal
        std::string error;
        std::vector<std::string> alsoRemoved{};  // before the download's directory
    };
    const Case cases[] = {
        {"no server",
         [](UpdateTest& t) { t.locator.apiURL = Error("no healthy server found in the DNS SRV records"); }, 2,
         "Could not determine remote server url: no healthy server found in the DNS SRV records"},
        {"download fails", [](UpdateTest& t) { t.package.downloads = Error("Could not perform a request: timeout"); },
         3, "Could not perform a request: timeout"},
        {"clean-up fails",
         [](UpdateTest& t) { t.updateFiles.cleanups = Error("Could not remove previous backup file: Access is denied."); },
         5, "Could not remove previous backup file: Access is denied."},
        {"not an archive", [](UpdateTest& t) { t.package.extracts = Error("not a ZIP archive"); }, 6,
         "not a ZIP archive", {"remove C:\\Agent\\update"}},
        {"extraction ends part-way",
         [](UpdateTest& t) { t.package.extracts = Error("Could extract update zip: invalid file path"); }, 6,
         "Could extract update zip: invalid file path", {"remove C:\\Agent\\update"}},
        {"no updater path", [](UpdateTest& t) { t.paths.updaterExePath = Error("no exe path"); }, 7,
         "Could not resolve service exe file: no exe path"},
        {"updater missing",
         [](UpdateTest& t) { t.launcher.detachedStarts = Error("The system cannot find the file specified."); }, 9,
         "Could not start autoupdate service: The system cannot find the file specified."},
    };
    // The rows offer the same version and the clock stands still, so a row that left a failure
    // record would hold back the next one. Steps that fail before the updater's start therefore
    // must not record a try, and the row with the failing start has to stay last.
    for (const Case& c : cases) {
        UpdateTest& t = *this;
        journal.clear();
        c.arrange(t);
        // Reports pile up over the rows, so each row expects exactly one more than before.
        const std::size_t errorsBefore = errors.messages().size();

        handle("1.0.30000");

        const std::vector<std::string> run = fullRun();
        std::vector<std::string> expected(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(c.stepsRun));
        expected.insert(expected.end(), c.alsoRemoved.begin(), c.alsoRemoved.end());
        // Rows that end early give the lock back on the way out, after the unpacked files are
        // removed and before the download is. The row with nine steps has released it already, and
        // a second entry would be wrong.
        if (std::find(expected.begin(), expected.end(), "release updater lock") == expected.end()) {
            expected.push_back("release updater lock");
        }
        expected.push_back(run.back());
        EXPECT_EQ(journal, expected) << c.name;
        ASSERT_TRUE(errors.awaitCount(errorsBefore + 1)) << c.name;
        const std::vector<std::string> messages = errors.messages();
        ASSERT_EQ(messages.size(), errorsBefore + 1) << c.name;
        EXPECT_EQ(messages.back(), c.error) << c.name;

        // The answers go back to success so that the next row fails at its own step and not at an
        // earlier one.
        locator.apiURL = std::string(kApi);
        package.downloads = Outcome();
        updateFiles.cleanups = Outcome();
        package.extracts = Outcome();
        launcher.detachedStarts = Outcome();
        // Has to be the path that fullRun() names in its start entry.
        paths.updaterExePath = std::string("C:\\Agent\\quorvane-orchestrator-updater.exe");
    }
}

// The updater would find a bad program only after it has stopped the agent
// and the beats.
TEST_F(UpdateTest, APackageWhoseProgramsFailTheirCheckIsRefusedAndNoUpdaterStarts) {
    updateFiles.checks = Error("Error in finding PE file certificate signer: Quorvane");

    handle("1.0.30000");

    const std::vector<std::string> run = fullRun();
    // Seven entries reach up to the check of the unpacked programs; the start of the updater must
    // not follow.
    std::vector<std::string> expected(run.begin(), run.begin() + 7);
    expected.push_back("remove C:\\Agent\\update");
    expected.push_back("release updater lock");
    expected.push_back(run.back());
    EXPECT_EQ(journal, expected);
    // An update refused here must not make later offers wait for the run bound.
    EXPECT_FALSE(coordination.updaterAtWork());
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(),
                ElementsAre("Update package refused: Error in finding PE file certificate signer: Quorvane"));
    EXPECT_THAT(log.journal.lines(), ::testing::Not(::testing::Contains("Info: Updating service")));
    // Unlike a try, a refused package is a known failure, so it is announced at once. The first
    // wait of five minutes from 10:00 gives the time.
    EXPECT_THAT(log.journal.lines(), ::testing::Contains("Info: Update to version 1.0.30000 failed (1 in a row), next "
                                                         "try after 2026-12-16T10:05:00Z"));
}

// The agent an updater started and still watches: the clean-up would take
// the backup it may roll back to, and a second updater would give up.
TEST_F(UpdateTest, WhileAnUpdaterHoldsItsLockTheOfferWaitsForALaterAnswer) {
    // The first try finds the lock held and the second gets it.
    locks.triesHeldByAnUpdater = 1;
    handle("1.0.30000");
    EXPECT_THAT(journal, ElementsAre("take updater lock (held by an updater)"));
    EXPECT_THAT(log.journal.lines(),
                ::testing::Contains("Info: The updater's lock is held, leaving the update to a later answer"));

    journal.clear();
    // The clock has not moved, so the offer that was put off cannot have left a failure record or
    // a mark of an updater at work.
    handle("1.0.30000");
    EXPECT_EQ(journal, fullRun());
    EXPECT_THAT(errors.messages(), IsEmpty());
}

// As the start-up maintenance: an agent that could never tell would never
// update again.
TEST_F(UpdateTest, ALockThatCannotBeTriedIsReportedAndTheUpdateGoesOn) {
    locks.failure = Error("Access is denied.");
    handle("1.0.30000");

    std::vector<std::string> expected = fullRun();
    expected.front() = "take updater lock (failed)";
    // A lock that was not taken must not be released, so the entry drops out while the other steps
    // stay in order.
    std::erase(expected, "release updater lock");
    EXPECT_EQ(journal, expected);
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(), ElementsAre("Could not make sure that no updater runs: Access is denied."));
}

TEST_F(UpdateTest, NoDownloadDirectoryIsReported) {
    package.downloadPaths = Error("Access is denied.");
    handle("1.0.30000");
    // No directory was made, so there is none to remove, but the lock still goes back.
    EXPECT_THAT(journal, ElementsAre("take updater lock", "make download directory", "release updater lock"));
    ASSERT_TRUE(errors.awaitCount(1));
    EXPECT_THAT(errors.messages(), ElementsAre("Access is denied."));
}

}  // namespace
}  // namespace qo::update
