// How the agent program ends: without running destructors, its output
// flushed.
#include "logger/process_exit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qo::app {
namespace {

using ::testing::AllOf;
using ::testing::ExitedWithCode;
using ::testing::HasSubstr;
using ::testing::Not;

class ProgramEndDeathTest : public ::testing::Test {
protected:
    // The threadsafe style runs the test program anew for the child instead of going on from a
    // fork, so the child does not inherit threads in an unknown state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Full buffering keeps the text inside the process until somebody flushes it, so seeing it proves
// the flush. Destructors of static objects run in the same phase as exit handlers, so the
// handler's missing line stands for both.
TEST_F(ProgramEndDeathTest, EndsWithTheStatusItsOutputFlushedAndNoDestructorRun) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("written before the end\n", stderr);
            logger::endProcessNow(3);
        },
        ExitedWithCode(3), AllOf(HasSubstr("written before the end"), Not(HasSubstr("exit handlers ran"))));
}

}  // namespace
}  // namespace qo::app
