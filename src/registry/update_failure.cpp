/*
 * Writes and reads the record of a failed update as one line of four fields separated by single
 * spaces: version, package hash or "-", UTC time and count. The parser is strict and refuses
 * anything that departs from the form the formatter gives the hash, time and count. A change to
 * one side therefore needs the same change to the other.
 */
#include "registry/update_failure.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace qo::registry {
namespace {

// Stands for an empty hash, so that the record still has four fields.
constexpr char kNoPackage[] = "-";
// Within what every platform's calendar clock can hold.
constexpr int kEarliestYear = 1970;
constexpr int kLatestYear = 2200;

std::vector<std::string_view> fields(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t space = text.find(' ', start);
        // Without a further space the length runs past the end and substr cuts it to the rest. Two
        // spaces in a row give an empty field between them, and an empty text gives one empty
        // field.
        parts.push_back(text.substr(start, space - start));
        if (space == std::string_view::npos) return parts;
        start = space + 1;
    }
}

bool isSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        // Capital letters are refused, unlike in the CA pins.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

Result<WallTime> parseUtcTime(std::string_view text) {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string copy(text);
    char end = 0;
    // The seventh conversion takes the character after the seconds, which must be Z. Text
    // following the Z gets through here and is caught by the comparison at the end.
    if (std::sscanf(copy.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minute, &second, &end) !=
            7 ||
        end != 'Z') {
        return Error("no time: " + copy);
    }
    if (year < kEarliestYear || year > kLatestYear) return Error("no time: " + copy);
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // ok() refuses days that the calendar lacks, such as 30 February, and a month or day of 0.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return Error("no time: " + copy);
    const WallTime time = std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
                          std::chrono::seconds(second);
    // Leading signs, spaces or missing digits that sscanf lets through.
    if (formatUtcTime(time) != copy) return Error("no time: " + copy);
    return time;
}

}  // namespace

std::string formatUtcTime(WallTime time) {
    // Rounds down, not toward zero, so a time before 1970 falls in the right second and day.
    // Fractions of a second are lost.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss clock{seconds - days};
    // A four-digit year gives 20 characters and the terminating NUL, well within the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string formatUpdateFailure(const UpdateFailure& failure) {
    // The version is written as it is: one that is empty or holds a space gives a record that
    // parseUpdateFailure refuses.
    return failure.version + " " + (failure.packageSha256.empty() ? kNoPackage : failure.packageSha256) + " " +
           formatUtcTime(failure.at) + " " + std::to_string(failure.count);
}

Result<UpdateFailure> parseUpdateFailure(std::string_view text) {
    const Error malformed("Malformed update failure record: " + std::string(text));
    const std::vector<std::string_view> parts = fields(text);
    if (parts.size() != 4 || parts[0].empty()) return malformed;
    UpdateFailure failure{.version = std::string(parts[0]), .packageSha256 = {}, .at = {}, .count = 1};
    if (parts[1] != kNoPackage) {
        if (!isSha256Hex(parts[1])) return malformed;
        failure.packageSha256 = std::string(parts[1]);
    }
    Result<WallTime> at = parseUtcTime(parts[2]);
    if (!at) return malformed;
    failure.at = *at;
    // from_chars reports overflow through error, and trailing characters leave end short of the
    // field's end. It does accept a minus sign, so "-2" is refused by the test for less than 1,
    // and "02" by the test for a leading zero.
    const auto [end, error] = std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), failure.count);
    if (error != std::errc() || end != parts[3].data() + parts[3].size() || failure.count < 1 ||
        parts[3].starts_with('0')) {
        return malformed;
    }
    return failure;
}

}  // namespace qo::registry
