/*
 * Checks the text forms of a check interval in both directions: parseCheckInterval reads whole
 * seconds from decimal text, and formatDuration writes seconds as hours, minutes and seconds. The
 * two are not inverses, since "1m30s" is a valid output but is rejected as input.
 */
#include "registry/check_interval.h"

#include <gtest/gtest.h>

#include <limits>

namespace qo::registry {
namespace {

using std::chrono::seconds;

// A leading zero does not switch to octal: "0120" is 120, not 80. The last two texts are the ends
// of the 64-bit range.
TEST(ParseCheckInterval, AcceptsSignedDecimalSecondsOnly) {
    const std::pair<std::string, seconds> good[] = {
        {"90", seconds(90)},
        {"+90", seconds(90)},
        {"-5", seconds(-5)},
        {"0", seconds(0)},
        {"0120", seconds(120)},
        {"9223372036854775807", seconds(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", seconds(std::numeric_limits<std::int64_t>::min())},
    };
    for (const auto& [text, expected] : good) {
        const auto parsed = parseCheckInterval(text);
        // Stops before the value is dereferenced, and prints the parser's message.
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message();
        EXPECT_EQ(*parsed, expected) << text;
    }
}

TEST(ParseCheckInterval, RejectionNamesTheText) {
    // The text is quoted unchanged, so stray spaces stay visible. "+-90" guards against skipping
    // the plus and then reading -90. The last two lie one beyond either end of the range and get a
    // message of their own.
    const std::pair<std::string, std::string> bad[] = {
        {"1m30s", "Invalid check interval \"1m30s\": not a decimal number"},
        {" 90", "Invalid check interval \" 90\": not a decimal number"},
        {"90 ", "Invalid check interval \"90 \": not a decimal number"},
        {"", "Invalid check interval \"\": not a decimal number"},
        {"+", "Invalid check interval \"+\": not a decimal number"},
        {"+-90", "Invalid check interval \"+-90\": not a decimal number"},
        {"++90", "Invalid check interval \"++90\": not a decimal number"},
        {"0x10", "Invalid check interval \"0x10\": not a decimal number"},
        {"9223372036854775808", "Invalid check interval \"9223372036854775808\": out of range"},
        {"-9223372036854775809", "Invalid check interval \"-9223372036854775809\": out of range"},
    };
    for (const auto& [text, message] : bad) {
        const auto parsed = parseCheckInterval(text);
        ASSERT_FALSE(parsed.ok()) << text;
        EXPECT_EQ(parsed.error().message(), message);
    }
}

TEST(FormatDuration, WritesHoursMinutesAndSeconds) {
    // Leading units that are zero are left out, while zeros after the first unit stay: 3600 gives
    // "1h0m0s". Hours do not turn into days. The smallest value has no positive counterpart in 64
    // bits, so it cannot simply be negated; its 9223372036854775808 seconds are 2562047788015215
    // hours and 1808 seconds, or 30m8s.
    const std::pair<seconds, std::string> cases[] = {
        {seconds(120), "2m0s"},       {seconds(0), "0s"},
        {seconds(45), "45s"},         {seconds(90), "1m30s"},
        {seconds(3600), "1h0m0s"},    {seconds(3605), "1h0m5s"},
        {seconds(-90), "-1m30s"},     {seconds(360000), "100h0m0s"},
        {seconds(std::numeric_limits<std::int64_t>::min()), "-2562047788015215h30m8s"},
    };
    for (const auto& [duration, text] : cases) EXPECT_EQ(formatDuration(duration), text);
}

}  // namespace
}  // namespace qo::registry
