/*
 * Drives growToFit with a fake size-limited call that records each buffer size it is offered. The
 * recorded sizes show how many calls were made and how each answer decided the next buffer, while
 * the result shows which version of the value was finally read. Other cases use plain lambdas for
 * a call that makes no progress and one that fails.
 */
#include "common/grow_to_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/result_matchers.h"

namespace qo {
namespace {

using testing::HasKind;
using testing::HasMessage;
using testing::IsOk;

// A system value read through a size-limited call; it may grow between calls.
struct GrowingValue {
    std::vector<std::string> versions;  // the value at each call
    std::vector<std::size_t> offered{};  // the buffer sizes the calls were given

    Result<Fill> operator()(std::string& buffer) {
        offered.push_back(buffer.size());
        // Call n sees versions[n - 1], and the last version repeats from then on: with two
        // versions, a third call gives min(3, 2) - 1 = 1. The list must not be empty, or the index
        // would wrap around.
        const std::string& value = versions[std::min(offered.size(), versions.size()) - 1];
        if (value.size() > buffer.size()) return Fill{.fits = false, .size = value.size()};
        value.copy(buffer.data(), value.size());
        return Fill{.fits = true, .size = value.size()};
    }
};

TEST(GrowToFit, AValueThatFitsAtOnceIsReadInOneCall) {
    GrowingValue value{.versions = {"host"}};
    // std::ref makes the calls record into this object, so that offered can be read after the
    // call.
    const Result<std::string> read = growToFit<std::string>(64, std::ref(value));
    ASSERT_THAT(read, IsOk());
    // The buffer had 64 units, so the result must be cut to the 4 that were filled.
    EXPECT_EQ(*read, "host");
    EXPECT_EQ(value.offered, (std::vector<std::size_t>{64}));
}

TEST(GrowToFit, ALargerValueIsAskedForAgainWithTheSizeItNeeds) {
    GrowingValue value{.versions = {"a-long-host-name"}};
    const Result<std::string> read = growToFit<std::string>(4, std::ref(value));
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(*read, "a-long-host-name");
    EXPECT_EQ(value.offered, (std::vector<std::size_t>{4, 16}));
}

TEST(GrowToFit, AValueThatGrewBetweenCallsIsAskedForAgainUpToTheBound) {
    GrowingValue growing{.versions = {"12345", "1234567", "123456789"}};
    const Result<std::string> read = growToFit<std::string>(1, std::ref(growing));
    ASSERT_THAT(read, IsOk());
    EXPECT_EQ(*read, "123456789");
    // Offered 1, it needs 5; offered 5, it has grown to 7; offered 7, to 9; the fourth call offers
    // 9 and it fits.
    EXPECT_EQ(growing.offered, (std::vector<std::size_t>{1, 5, 7, 9}));

    GrowingValue twice{.versions = {"12", "1234"}};
    // The bound of 2 counts calls: sizes 1 and 2 are tried, and the request for 4 is no longer
    // followed.
    EXPECT_THAT(growToFit<std::string>(1, std::ref(twice), 2), HasKind<KeptGrowingError>());
    EXPECT_EQ(twice.offered, (std::vector<std::size_t>{1, 2}));
}

TEST(GrowToFit, ARequestForNoLargerBufferIsAnErrorNotALoop) {
    int calls = 0;
    const auto confused = [&](std::string&) -> Result<Fill> {
        ++calls;
        // Claims not to fit yet asks for the 8 units it already had, so repeating the call could
        // not make progress.
        return Fill{.fits = false, .size = 8};
    };
    EXPECT_THAT(growToFit<std::string>(8, confused), HasMessage("the system asked for a buffer of 8 units after being given 8"));
    EXPECT_EQ(calls, 1);
}

TEST(GrowToFit, AFailingCallEndsTheRead) {
    const auto failing = [](std::u16string&) -> Result<Fill> { return Error("Access is denied."); };
    EXPECT_THAT(growToFit<std::u16string>(8, failing), HasMessage("Access is denied."));
}

}  // namespace
}  // namespace qo
