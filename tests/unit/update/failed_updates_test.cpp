/*
 * Checks how failed updates are remembered and how long the same offer is then held back.
 * recordFailure and recordTry write one text value holding version, package hash, time and count;
 * holdsBack reads it, compares it with the offer, the running version and the clock, and clears it
 * when it no longer applies. The fixture keeps the value in memory and moves the clock by hand, so
 * waits can be checked to the second.
 */
#include "update/failed_updates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "registry/settings_store.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/memory_settings.h"
#include "support/result_matchers.h"

namespace qo::update {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::FakeClock;
using qo::testing::HasMessage;
using qo::testing::HoldsValue;
using qo::testing::IsOk;
using qo::testing::MemorySettings;

constexpr char kOwn[] = "1.0.29264";
constexpr char kNext[] = "1.0.30000";
constexpr char kSha[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
constexpr char kOtherSha[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class FailedUpdatesTest : public ::testing::Test {
protected:
    // A failed read is reported as a test failure and then counts as not held, so a caller
    // expecting true fails as well.
    bool heldBack(const std::string& offered = kNext) {
        const Result<bool> held = failures.holdsBack(offered, kOwn);
        EXPECT_TRUE(held) << offered;
        return held && *held;
    }

    // Tells a missing value from one that is present but holds no text, so a cleared record cannot
    // be mistaken for a damaged one.
    std::string stored() const {
        const auto value = key.values.find("update_failure");
        return value == key.values.end() ? "(none)" : value->second.value_or("(not a text)");
    }

    MemorySettings key;
    // These members refer to one another and are built in the order of declaration: the key first,
    // then the store over it, then the failures over store and clock.
    registry::SettingsStore settings{key, key};
    FakeClock clock;
    FailedUpdates failures{settings, clock};
    CapturedLog log{"debug"};
};

TEST(UpdateBackoff, FiveMinutesFifteenAnHourFourHoursThenADay) {
    EXPECT_THAT(kUpdateBackoff, ElementsAre(5min, 15min, 1h, 4h, 24h));
    // The wait is the step at tries minus one, kept within the table: 2 tries give 15 minutes, 5
    // and more give a day, and zero or a negative count gives the first step. The largest int
    // guards against arithmetic that overflows.
    const std::pair<int, std::chrono::minutes> cases[] = {{0, 5min},  {1, 5min}, {2, 15min}, {3, 1h},
                                                          {4, 4h},    {5, 24h},  {6, 24h},   {1000, 24h},
                                                          {-3, 5min}, {std::numeric_limits<int>::max(), 24h}};
    for (const auto& [tries, wait] : cases) EXPECT_EQ(backoffAfter(tries), wait) << tries;
}

TEST_F(FailedUpdatesTest, TheSameOfferWaitsLongerAfterEachFailedTry) {
    const std::chrono::minutes waits[] = {5min, 15min, 1h, 4h, 24h, 24h};
    int tries = 0;
    for (const std::chrono::minutes wait : waits) {
        ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
        ++tries;
        EXPECT_TRUE(heldBack()) << tries;
        // The offer is held one second before the wait ends and free at the very second it ends.
        clock.advance(wait - 1s);
        EXPECT_TRUE(heldBack()) << tries;
        clock.advance(1s);
        EXPECT_FALSE(heldBack()) << tries;
    }
    // The sixth failure is recorded after the first five waits: 5min + 15min + 1h + 4h + 24h is
    // 29h 20min, counted from 10:00 on the 16th.
    EXPECT_EQ(stored(), std::string(kNext) + " " + kSha + " 2026-12-17T15:20:00Z 6");
}

TEST_F(FailedUpdatesTest, EachRecordIsSaidOnceWithTheVersionTheCountAndTheNextTry) {
    ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
    EXPECT_TRUE(heldBack());
    clock.advance(1min);
    EXPECT_TRUE(heldBack());
    // One and four minutes make up the first wait, so the second failure is recorded at 10:05 and
    // its 15 minutes end at 10:20.
    clock.advance(4min);
    ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
    EXPECT_TRUE(heldBack());

    EXPECT_THAT(log.journal.lines(),
                ElementsAre("Info: Update to version 1.0.30000 failed (1 in a row), next try after 2026-12-16T10:05:00Z",
                            "Info: Update to version 1.0.30000 failed (2 in a row), next try after 2026-12-16T10:20:00Z"));
}

// A try is recorded before the updater starts: only the agent of the new
// version, or the offer of another one, ends the record.
TEST_F(FailedUpdatesTest, ATryStaysAFailureUntilTheAgentRunsItsVersion) {
    // Recording a try logs nothing; the failure is announced when a later offer finds the record
    // still there.
    ASSERT_THAT(failures.recordTry(kNext, kSha), IsOk());
    EXPECT_THAT(log.journal.lines(), IsEmpty());
    // The old agent started again by a roll-back.
    EXPECT_TRUE(heldBack());
    EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Update to version 1.0.30000 failed (1 in a row), next try "
                                                 "after 2026-12-16T10:05:00Z"));

    // The new agent is offered the version it runs.
    const Result<bool> held = failures.holdsBack(kNext, kNext);
    EXPECT_THAT(held, HoldsValue(false));
    EXPECT_EQ(stored(), "(none)");
}

TEST_F(FailedUpdatesTest, AnOfferOfAnotherVersionClearsTheRecord) {
    // A newer version, the running one and the running one with a leading v each end the record.
    for (const char* offered : {"1.0.30001", kOwn, "v1.0.29264"}) {
        ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
        EXPECT_FALSE(heldBack(offered)) << offered;
        EXPECT_EQ(stored(), "(none)") << offered;
    }
    // The same version in another spelling is the same offer.
    ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
    EXPECT_TRUE(heldBack("v1.0.30000+b7"));
}

TEST_F(FailedUpdatesTest, TheCountGoesOnForTheSamePackageOnly) {
    struct Case {
        const char* name;
        std::string firstSha;
        std::string secondSha;
        int count;
    };
    // The count starts again only when both hashes are known and differ. An empty hash matches,
    // and the hash of the latest try is the one stored, even when it is empty.
    const Case cases[] = {
        {"same package", kSha, kSha, 2},
        {"other bytes under the same version", kSha, kOtherSha, 1},
        {"first try not downloaded", "", kSha, 2},
        {"second try not downloaded", kSha, "", 2},
    };
    for (const Case& c : cases) {
        key.values.clear();
        ASSERT_THAT(failures.recordFailure(kNext, c.firstSha), IsOk()) << c.name;
        ASSERT_THAT(failures.recordFailure(kNext, c.secondSha), IsOk()) << c.name;
        const auto record = settings.updateFailure();
        // The outer check is for a failed read, the inner one for a missing record.
        ASSERT_TRUE(record && *record) << c.name;
        EXPECT_EQ((*record)->count, c.count) << c.name;
        EXPECT_EQ((*record)->packageSha256, c.secondSha) << c.name;
    }
    key.values.clear();
    ASSERT_THAT(failures.recordFailure("1.0.29999", kSha), IsOk());
    ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
    EXPECT_EQ(stored(), std::string(kNext) + " " + kSha + " 2026-12-16T10:00:00Z 1");
}

TEST_F(FailedUpdatesTest, ACalendarSetBackNeverMakesTheWaitLongerThanItsStep) {
    ASSERT_THAT(failures.recordFailure(kNext, kSha), IsOk());
    // The record now lies a year in the future. holdsBack moves its time to the present and keeps
    // the count, so five minutes are left instead of a year.
    clock.setWallTime(clock.wallNow() - 24h * 365);

    EXPECT_TRUE(heldBack());
    EXPECT_EQ(stored(), std::string(kNext) + " " + kSha + " 2025-12-16T10:00:00Z 1");
    clock.advance(5min);
    EXPECT_FALSE(heldBack());
}

TEST_F(FailedUpdatesTest, ARecordThatCannotBeReadIsReportedAndReplacedByTheNextTry) {
    key.values["update_failure"] = "garbage";
    EXPECT_THAT(failures.holdsBack(kNext, kOwn), HasMessage("Malformed update failure record: garbage"));

    // Recording does not fail on the unreadable text; it starts over with a count of 1.
    ASSERT_THAT(failures.recordTry(kNext, kSha), IsOk());
    EXPECT_EQ(stored(), std::string(kNext) + " " + kSha + " 2026-12-16T10:00:00Z 1");

    key.failWrite = true;
    EXPECT_THAT(failures.recordFailure(kNext, kSha), HasMessage("Could not save a registry key value: Access is denied."));
}

}  // namespace
}  // namespace qo::update
