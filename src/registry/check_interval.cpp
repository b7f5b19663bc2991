/*
 * Turns the stored check interval text into seconds and seconds into readable text. The two forms
 * differ: the parser takes "120" but refuses the "2m0s" that the formatter makes of it, so the
 * display text must not be stored.
 */
#include "registry/check_interval.h"

#include <charconv>
#include <cstdint>

namespace qo::registry {

Result<std::chrono::seconds> parseCheckInterval(std::string_view text) {
    const auto invalid = [&](std::string_view reason) {
        return qo::Error("Invalid check interval \"" + std::string(text) + "\": " + std::string(reason));
    };
    // from_chars takes a minus sign but no plus sign.
    const bool plus = text.starts_with('+');
    const std::string_view number = plus ? text.substr(1) : text;
    // Without this, "+-5" would lose its plus sign and then parse as -5.
    if (plus && number.starts_with('-')) return invalid("not a decimal number");

    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (ec == std::errc::result_out_of_range) return invalid("out of range");
    // from_chars stops at the first character that is no digit, so "120s" is caught by end and an
    // empty text by ec.
    if (ec != std::errc{} || end != number.data() + number.size()) return invalid("not a decimal number");
    return std::chrono::seconds(seconds);
}

std::string formatDuration(std::chrono::seconds duration) {
    const std::int64_t count = duration.count();
    // The magnitude in unsigned arithmetic, so that the lowest value negates.
    const std::uint64_t rest = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    const std::uint64_t hours = rest / 3600;
    const std::uint64_t minutes = rest / 60 % 60;
    const std::uint64_t seconds = rest % 60;

    std::string text = count < 0 ? "-" : "";
    if (hours > 0) text += std::to_string(hours) + "h";
    // Zero minutes are shown once there are hours: 3605 seconds give 1, 0 and 5, hence "1h0m5s".
    if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
    text += std::to_string(seconds) + "s";
    return text;
}

}  // namespace qo::registry
