// Tasks that nobody waits for may still run at the end of the agent program
// and use the process-wide objects: those objects are never destroyed,
// whichever way the process ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "logger/logger.h"
#include "registry/registry_settings.h"

namespace qo::app {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;

class ProgramObjectsDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProgramObjectsDeathTest, TheLoggerAndTheSettingsStoreOutliveExit) {
    EXPECT_EXIT(
        {
            // Registered before the objects are made, so it runs after
            // their destructors, if they had any, would have run.
            static registry::SettingsStore* settings = nullptr;
            std::atexit([] {
                logger::Warning("logged after exit");
                logger::Warning("log level after exit: " + settings->logLevel());
            });
            (void)logger::InitEventLog("Quorvane Orchestrator tests", "info");
            settings = &registry::newRegistrySettings();
            logger::Warning("log level: " + settings->logLevel());
            std::exit(0);
        },
        ExitedWithCode(0), AllOf(HasSubstr("Warning: logged after exit"), HasSubstr("Warning: log level after exit: ")));
}

}  // namespace
}  // namespace qo::app
