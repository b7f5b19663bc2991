// How the agent program ends. Tasks that nobody waits for may still run at
// the end and use the process-wide objects: the program ends without
// running destructors, and those objects are never destroyed, whichever
// way the process ends.
#include "app/program_end.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "logger/logger.h"
#include "registry/settings.h"

namespace qo::app {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

class ProgramEndDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramEndDeathTest, EndsWithTheStatusItsOutputFlushedAndNoDestructorRun) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("written before the end\n", stderr);
            EndProgram(3);
        },
        ExitedWithCode(3), AllOf(HasSubstr("written before the end"), Not(HasSubstr("exit handlers ran"))));
}

TEST_F(ProgramEndDeathTest, TheLoggerAndTheSettingsStoreOutliveExit) {
    EXPECT_EXIT(
        {
            // Registered before the objects are made, so it runs after
            // their destructors, if they had any, would have run.
            std::atexit([] {
                logger::Warning("logged after exit");
                logger::Warning("log level after exit: " + registry::GetLogLevel());
            });
            (void)logger::InitEventLog("Quorvane Orchestrator tests", "info");
            logger::Warning("log level: " + registry::GetLogLevel());
            std::exit(0);
        },
        ExitedWithCode(0), AllOf(HasSubstr("Warning: logged after exit"), HasSubstr("Warning: log level after exit: ")));
}

}  // namespace
}  // namespace qo::app
