#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "logger/logger.h"
#include "logger/logger_core.h"
#include "logger/windows_event_log.h"
#include "support/fake_event_log.h"
#include "support/registry_values.h"

namespace qo::logger {
namespace {

using qo::testing::kRegDword;
using qo::testing::kRegExpandSz;
using qo::testing::RawValue;
using qo::testing::readRawValue;
using Lines = std::vector<std::string>;

constexpr char kSource[] = "Quorvane Orchestrator";
constexpr char kSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvane Orchestrator";

class EventSourceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qo::testing::deleteKeyTree(kSourceKey).ok()); }
    void TearDown() override { EXPECT_TRUE(qo::testing::deleteKeyTree(kSourceKey).ok()); }

    RawValue registered(const std::string& name) {
        auto value = readRawValue(kSourceKey, name);
        EXPECT_TRUE(value.ok()) << name << ": " << (value.ok() ? "" : value.error().message());
        return value.ok() ? *value : RawValue{};
    }

    qo::testing::LogJournal journal;
    qo::testing::RecordingLineWriter lines{journal};
    Logger logger{windowsEventLog(), lines};
};

TEST_F(EventSourceTest, RegistrationWritesTheThreeValuesOnceAndLoggingGoesOnAfterASecond) {
    ASSERT_TRUE(logger.initEventLog(kSource, "info").ok());
    EXPECT_EQ(registered("CustomSource"), (RawValue{kRegDword, qo::testing::dwordBytes(1)}));
    EXPECT_EQ(registered("EventMessageFile"),
              (RawValue{kRegExpandSz, qo::testing::utf16z(u"%SystemRoot%\\System32\\EventCreate.exe")}));
    EXPECT_EQ(registered("TypesSupported"), (RawValue{kRegDword, qo::testing::dwordBytes(7)}));

    // An administrator's change to the existing registration must survive.
    ASSERT_TRUE(qo::testing::writeRawValue(kSourceKey, "TypesSupported", {kRegDword, qo::testing::dwordBytes(3)}).ok());
    const Outcome second = logger.initEventLog(kSource, "info");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message(), "Initialiting eventlog failed: Quorvane Orchestrator registry key already exists");
    EXPECT_EQ(registered("TypesSupported"), (RawValue{kRegDword, qo::testing::dwordBytes(3)}));

    logger.debug("not at info level");
    logger.info("started");
    logger.warning("two\nlines");
    logger.error("failed");
    EXPECT_EQ(journal.lines(), (Lines{"Info: started", "Warning: two\nlines", "Error: failed"}));
}

TEST_F(EventSourceTest, WarningBeforeInitEventLogIsEchoedOnly) {
    logger.warning("early");
    EXPECT_EQ(journal.lines(), (Lines{"Opening eventlog failed: no event source name set", "Warning: early"}));
}

TEST_F(EventSourceTest, ProcessLoggerRegistersThroughTheWindowsEventLog) {
    ASSERT_TRUE(InitEventLog(kSource, "error").ok());
    EXPECT_EQ(registered("TypesSupported"), (RawValue{kRegDword, qo::testing::dwordBytes(7)}));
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
