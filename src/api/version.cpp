/*
 * Parses version texts such as "v1.2.3-rc1+build5" into digit groups, a pre-release part and
 * metadata, compares them and writes them in a canonical form. ParseVersion works from the left:
 * an optional "v", the digit groups, then the remainder, cut at its first "+" with each side
 * checked by itself. The form is judged before the numbers are converted, so a text that is both
 * malformed and too large is reported as malformed.
 */
#include "api/version.h"

#include <algorithm>
#include <limits>

#include "api/errors.h"
#include "common/outside_text.h"

namespace qo::api {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentifierChar(char c) { return isDigit(c) || isLetter(c) || c == '-' || c == '~'; }

// One or more non-empty "."-separated groups of letters, digits, "-" and "~".
bool isDottedIdentifier(std::string_view text) {
    if (text.empty() || text.front() == '.' || text.back() == '.') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.') {
            // i is at least 1 here, because a leading "." was refused above.
            if (text[i - 1] == '.') return false;
        } else if (!isIdentifierChar(text[i])) {
            return false;
        }
    }
    return true;
}

// The pre-release part as written after the digit groups, or nothing if the
// text is not one. A leading "-" is a separator when something of the part
// follows it, and else the part's own first character.
bool splitPreRelease(std::string_view written, std::string& preRelease) {
    std::string_view part = written;
    // "-rc1" and "rc1" both give "rc1", and "--x" gives "-x". A lone "-" stays "-", and "-.a"
    // keeps its "-" as a group of its own. The text must not be empty, since front() needs a
    // character; ParseVersion sees to that.
    if (part.size() > 1 && part[0] == '-' && part[1] != '.') {
        part.remove_prefix(1);
    } else if (!isLetter(part.front()) && part.front() != '-' && part.front() != '~') {
        // "1.2.x" ends here: its digit groups stop after the 2 and leave ".x".
        return false;
    }
    if (!isDottedIdentifier(part)) return false;
    preRelease = std::string(part);
    return true;
}

// A digit group's value, or nothing if it does not fit a signed 64-bit integer.
bool parseGroup(std::string_view digits, std::int64_t& value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    value = 0;
    for (const char c : digits) {
        const std::int64_t digit = c - '0';
        // Tested before the multiplication, since signed overflow is undefined. The maximum ends
        // in 7: after 922337203685477580 a digit 7 still passes, while for 8 the bound drops to
        // 922337203685477579 and the group is refused.
        if (value > (kMax - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

Error malformed(std::string_view text) {
    return Error::of(MalformedVersionError(std::string(text)), "Malformed version: " + excerpt(text, kQuotedCharacters));
}

}  // namespace

Result<Version> ParseVersion(std::string_view text) {
    std::string_view rest = text;
    if (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);

    std::vector<std::string_view> digitGroups;
    while (true) {
        size_t length = 0;
        while (length < rest.size() && isDigit(rest[length])) ++length;
        if (length == 0) return malformed(text);
        // These are views into `text`, turned into numbers once the whole form has been accepted.
        digitGroups.push_back(rest.substr(0, length));
        rest.remove_prefix(length);
        // A "." continues the digit groups only when a digit follows it.
        if (rest.size() < 2 || rest[0] != '.' || !isDigit(rest[1])) break;
        rest.remove_prefix(1);
    }

    Version version;
    const size_t plus = rest.find('+');
    if (plus != std::string_view::npos) {
        // The metadata may be neither empty nor hold a second "+": "1.0+" and "1.0+a+b" are both
        // malformed.
        const std::string_view metadata = rest.substr(plus + 1);
        if (!isDottedIdentifier(metadata)) return malformed(text);
        version.metadata_ = std::string(metadata);
        rest = rest.substr(0, plus);
    }
    if (!rest.empty() && !splitPreRelease(rest, version.preRelease_)) return malformed(text);

    for (const std::string_view digits : digitGroups) {
        std::int64_t value = 0;
        if (!parseGroup(digits, value)) {
            return Error::of(VersionNumberTooLargeError(std::string(text)),
                             "Error parsing version: " + excerpt(text, kQuotedCharacters));
        }
        version.groups_.push_back(value);
    }
    return version;
}

bool operator==(const Version& a, const Version& b) {
    // Missing groups count as 0, so 1.2 equals 1.2.0. The pre-release parts must match exactly,
    // letter case included, and metadata is not compared: 1.0+a equals 1.0+b.
    const size_t count = std::max(a.groups_.size(), b.groups_.size());
    for (size_t i = 0; i < count; ++i) {
        const std::int64_t left = i < a.groups_.size() ? a.groups_[i] : 0;
        const std::int64_t right = i < b.groups_.size() ? b.groups_[i] : 0;
        if (left != right) return false;
    }
    return a.preRelease_ == b.preRelease_;
}

std::string Version::CanonicalText() const {
    constexpr size_t kLeastGroups = 3;
    std::string text;
    for (size_t i = 0; i < std::max(groups_.size(), kLeastGroups); ++i) {
        if (i > 0) text += '.';
        text += std::to_string(i < groups_.size() ? groups_[i] : 0);
    }
    if (!preRelease_.empty()) text += "-" + preRelease_;
    if (!metadata_.empty()) text += "+" + metadata_;
    return text;
}

}  // namespace qo::api
