/*
 * Builds a State from each raw number in a table and checks whether IsPending accepts it.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "beats/beats.h"

namespace qo::beats {
namespace {

TEST(StateTest, OnlyTheFourPendingStatesArePending) {
    struct Case {
        std::uint32_t nativeState;
        bool pending;
    };
    const Case cases[] = {
        {1, false}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true}, {7, false},
        // Values the manager does not define.
        {0, false}, {8, false}, {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ prints just the two booleans, so the trace tells which row failed.
        SCOPED_TRACE(c.nativeState);
        EXPECT_EQ(State{c.nativeState}.IsPending(), c.pending);
    }
}

}  // namespace
}  // namespace qo::beats
