#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "logger/logger.h"
#include "logger/logger_core.h"
#include "logger/windows_event_log.h"
#include "support/fake_event_log.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"

namespace qo::logger {
namespace {

using qo::testing::dwordBytes;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using qo::testing::kRegDword;
using qo::testing::kRegExpandSz;
using qo::testing::RawValue;
using qo::testing::readRawValue;
using qo::testing::utf16z;
using ::testing::UnorderedElementsAre;
using Lines = std::vector<std::string>;

constexpr char kSource[] = "Quorvane Orchestrator";
constexpr char kSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvane Orchestrator";
constexpr char kAlreadyExists[] = "Initialiting eventlog failed: Quorvane Orchestrator registry key already exists";

const RawValue kCustomSource{kRegDword, dwordBytes(1)};
const RawValue kMessageFile{kRegExpandSz, utf16z(u"%SystemRoot%\\System32\\EventCreate.exe")};
const RawValue kTypesSupported{kRegDword, dwordBytes(7)};

class EventSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_THAT(qo::testing::deleteKeyTree(kSourceKey), IsOk()); }
    void TearDown() override { EXPECT_THAT(qo::testing::deleteKeyTree(kSourceKey), IsOk()); }

    RawValue registered(const std::string& name) {
        auto value = readRawValue(kSourceKey, name);
        EXPECT_THAT(value, IsOk()) << name;
        return value.ok() ? *value : RawValue{};
    }

    void expectRegistration(const RawValue& typesSupported) {
        EXPECT_THAT(qo::testing::valueNames(kSourceKey).value(),
                    UnorderedElementsAre("CustomSource", "EventMessageFile", "TypesSupported"));
        EXPECT_EQ(registered("CustomSource"), kCustomSource);
        EXPECT_EQ(registered("EventMessageFile"), kMessageFile);
        EXPECT_EQ(registered("TypesSupported"), typesSupported);
    }

    qo::testing::LogJournal journal;
    qo::testing::RecordingLineWriter lines{journal};
    Logger logger{windowsEventLog(), lines};
};

TEST_F(EventSourceTest, RegistrationWritesTheThreeValuesOnceAndLoggingGoesOnAfterASecond) {
    ASSERT_THAT(logger.initEventLog(kSource, "info"), IsOk());
    expectRegistration(kTypesSupported);

    // An administrator's change to the existing registration must survive.
    ASSERT_THAT(qo::testing::writeRawValue(kSourceKey, "TypesSupported", {kRegDword, dwordBytes(3)}), IsOk());
    EXPECT_THAT(logger.initEventLog(kSource, "info"), HasMessage(kAlreadyExists));
    expectRegistration({kRegDword, dwordBytes(3)});

    logger.debug("not at info level");
    logger.info("started");
    logger.warning("two\nlines");
    logger.error("failed");
    EXPECT_EQ(journal.lines(), (Lines{"Info: started", "Warning: two\nlines", "Error: failed"}));
}

// A start that failed after making the key left some values out: the next
// start writes the missing ones and leaves the others as they are.
TEST_F(EventSourceTest, AHalfMadeRegistrationIsCompletedOnTheNextStart) {
    const RawValue changedTypes{kRegDword, dwordBytes(3)};
    const std::vector<std::vector<std::string>> missingSets = {
        {"CustomSource"},
        {"EventMessageFile"},
        {"TypesSupported"},
        {"CustomSource", "EventMessageFile", "TypesSupported"},
    };
    for (const auto& missing : missingSets) {
        const std::string what = "missing " + ::testing::PrintToString(missing);
        ASSERT_THAT(qo::testing::deleteKeyTree(kSourceKey), IsOk());
        ASSERT_THAT(logger.initEventLog(kSource, "info"), IsOk()) << what;
        ASSERT_THAT(qo::testing::writeRawValue(kSourceKey, "TypesSupported", changedTypes), IsOk());
        for (const std::string& name : missing) {
            ASSERT_THAT(qo::testing::deleteRawValue(kSourceKey, name), IsOk()) << what;
        }

        EXPECT_THAT(logger.initEventLog(kSource, "info"), IsOk()) << what;
        const bool typesRewritten = std::find(missing.begin(), missing.end(), "TypesSupported") != missing.end();
        expectRegistration(typesRewritten ? kTypesSupported : changedTypes);
        EXPECT_THAT(logger.initEventLog(kSource, "info"), HasMessage(kAlreadyExists)) << what;
    }
}

TEST_F(EventSourceTest, WarningBeforeInitEventLogIsEchoedOnly) {
    logger.warning("early");
    EXPECT_EQ(journal.lines(), (Lines{"Opening eventlog failed: no event source name set", "Warning: early"}));
}

TEST_F(EventSourceTest, ProcessLoggerRegistersThroughTheWindowsEventLog) {
    ASSERT_THAT(InitEventLog(kSource, "error"), IsOk());
    expectRegistration(kTypesSupported);
}

TEST(ProcessLoggerTest, StandardErrorIsWrittenInBinaryMode) {
    Warning("binary standard error");
    EXPECT_EQ(_setmode(_fileno(stderr), _O_BINARY), _O_BINARY);
}

using ProcessLoggerDeathTest = EventSourceTest;

TEST_F(ProcessLoggerDeathTest, FatalErrorEndsWithStatusOne) {
    EXPECT_EXIT(
        {
            (void)InitEventLog(kSource, "info");
            FatalError(qo::Error("cannot go on"));
        },
        ::testing::ExitedWithCode(1), "Error: cannot go on\n.*cannot go on\n$");
}

}  // namespace
}  // namespace qo::logger
