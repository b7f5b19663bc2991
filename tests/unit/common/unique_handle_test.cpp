/*
 * Checks ownership by recording closes instead of closing anything: the owner type under test
 * calls recordClose, which appends the handle to a list. The tests compare the whole list after
 * each step, so a missing close, a double close and a wrong order all show up.
 */
#include "common/unique_handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qo {
namespace {

// Handles are small numbers; -1 owns nothing, as INVALID_HANDLE_VALUE does.
std::vector<int> closed;
// The close function is a template argument and cannot carry state, so the record has to live at
// namespace scope.
void recordClose(int handle) { closed.push_back(handle); }
using Owner = UniqueHandle<HandleTraits<int, &recordClose, -1>>;

class UniqueHandleTest : public ::testing::Test {
protected:
    // The list is shared by all tests of this program, so it is emptied before each one.
    void SetUp() override { closed.clear(); }
};

TEST_F(UniqueHandleTest, TheInvalidValueOwnsNothingAndIsNeverClosed) {
    {
        // The owners sit in an inner block so that their destructors have run when the list is
        // checked.
        Owner failed(-1);
        EXPECT_FALSE(failed);
        Owner empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), -1);
    }
    EXPECT_TRUE(closed.empty());
}

TEST_F(UniqueHandleTest, AValidHandleIsClosedExactlyOnceOnEveryPath) {
    {
        Owner scoped(3);
        EXPECT_TRUE(scoped);
    }
    EXPECT_EQ(closed, (std::vector<int>{3}));

    Owner replaced(4);
    replaced.reset(5);
    EXPECT_EQ(closed, (std::vector<int>{3, 4}));
    *replaced.put() = 6;  // an out-parameter filled by the system
    // put() closes the 5 still held before it gives out the address; otherwise writing 6 there
    // would lose that handle.
    EXPECT_EQ(closed, (std::vector<int>{3, 4, 5}));
    replaced.reset();
    EXPECT_EQ(closed, (std::vector<int>{3, 4, 5, 6}));
    replaced.reset();
    EXPECT_EQ(closed, (std::vector<int>{3, 4, 5, 6}));

    Owner released(7);
    // After release the caller has the handle, so 7 must not appear in the list.
    EXPECT_EQ(released.release(), 7);
    EXPECT_FALSE(released);
    EXPECT_EQ(closed, (std::vector<int>{3, 4, 5, 6}));
}

TEST_F(UniqueHandleTest, MovingTransfersTheHandleWithoutClosingIt) {
    Owner first(8);
    Owner second(std::move(first));
    EXPECT_FALSE(first);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(second.get(), 8);
    EXPECT_TRUE(closed.empty());

    Owner third(9);
    third = std::move(second);
    // Assigning closes the 9 that the target held, while the 8 just changes owner. Assigning an
    // empty owner then closes 8, once, although three owners have held it.
    EXPECT_EQ(closed, (std::vector<int>{9}));
    EXPECT_EQ(third.get(), 8);
    third = Owner();
    EXPECT_EQ(closed, (std::vector<int>{9, 8}));
}

}  // namespace
}  // namespace qo
