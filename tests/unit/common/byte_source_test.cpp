/*
 * Checks how byte ranges are read from a source of ten bytes in memory. A table runs readRange
 * over ranges that fit and ranges that do not, the latter at the edges and near the top of the
 * 64-bit range. Single tests then fix the wording of the refusals, both from readRange and from
 * the source's own readAt.
 */
#include "common/byte_source.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/result_matchers.h"

namespace qo {
namespace {

using testing::HasMessage;
using testing::IsOk;

// Each digit equals its offset, so an expected range can be read off: offset 3 and length 4 give
// "3456".
constexpr std::string_view kBytes = "0123456789";

struct RangeCase {
    const char* name;
    std::uint64_t offset;
    std::uint64_t length;
    const char* bytes;  // nullptr: refused
};

class ReadRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ReadRange, GivesTheRangeOrRefusesItWithoutReading) {
    const MemoryByteSource source(kBytes);
    const Result<std::vector<std::uint8_t>> range = readRange(source, GetParam().offset, GetParam().length, "header");
    if (GetParam().bytes == nullptr) {
        ASSERT_FALSE(range.ok());
        EXPECT_THAT(range, HasMessage(::testing::StartsWith("the file of 10 bytes ends before the header (")));
        // Leaves before the comparison below, which needs a text and not nullptr.
        return;
    }
    ASSERT_THAT(range, IsOk());
    EXPECT_EQ(asChars(*range), GetParam().bytes);
}

// Added to 2 it wraps around to 1, which a plain check of the sum against 10 would let through.
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// A range may start at the end if it is empty (10, 0), but not beyond it (11, 0). OneByteTooMany
// ends at 7 + 4 = 11.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ReadRange,
    ::testing::Values(RangeCase{"Whole", 0, 10, "0123456789"}, RangeCase{"Middle", 3, 4, "3456"},
                      RangeCase{"EmptyAtTheEnd", 10, 0, ""}, RangeCase{"OneByteTooMany", 7, 4, nullptr},
                      RangeCase{"OffsetPastTheEnd", 11, 0, nullptr},
                      // offset + length would wrap around to a small number
                      RangeCase{"LengthThatWraps", 2, kLargest, nullptr},
                      RangeCase{"OffsetThatWraps", kLargest, 2, nullptr}),
    [](const auto& tableCase) { return std::string(tableCase.param.name); });

// Callers name ranges after what the file itself calls them.
TEST(ReadRangeRefusal, EscapesTheControlCharactersOfWhatItNames) {
    const MemoryByteSource source(kBytes);
    EXPECT_THAT(readRange(source, 8, 4, "data of a\r\nb\x1B[2J"),
                HasMessage("the file of 10 bytes ends before the data of a\\r\\nb\\x1B[2J (4 bytes at offset 8)"));
}

TEST(MemoryByteSource, RefusesAReadPastItsEnd) {
    const MemoryByteSource source(kBytes);
    // The size of the buffer is the length asked for: 8 + 4 = 12 lies past 10.
    std::vector<std::uint8_t> into(4);
    EXPECT_THAT(source.readAt(8, into), HasMessage("read of 4 bytes at offset 8 past the end of 10 bytes"));
    EXPECT_THAT(source.readAt(kLargest, into), HasMessage(::testing::HasSubstr("past the end")));
}

}  // namespace
}  // namespace qo
