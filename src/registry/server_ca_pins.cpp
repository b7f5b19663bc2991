/*
 * Parses the comma-separated list of CA hashes into binary digests. Each entry is trimmed and
 * decoded in turn, and the first bad one ends the parse with an error that gives its position,
 * counted from 1, so a partial list is never returned.
 */
#include "registry/server_ca_pins.h"

#include <string>

#include "common/outside_text.h"

namespace qo::registry {
namespace {

constexpr std::string_view kBlank = " \t";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

Result<Sha256Digest> parseHash(std::string_view entry, std::size_t number) {
    const std::string named = "entry " + std::to_string(number);
    if (entry.empty()) return Error(named + " is empty");
    const Error notAHash(named + " (\"" + excerpt(entry, kQuotedCharacters) + "\") is not 64 hexadecimal digits");
    Sha256Digest digest{};
    // Checked before the loop, which reads two characters for each byte and relies on the exact
    // length.
    if (entry.size() != digest.size() * 2) return notAHash;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const int high = hexValue(entry[2 * i]);
        const int low = hexValue(entry[2 * i + 1]);
        if (high < 0 || low < 0) return notAHash;
        // The first digit is the high half: "af" gives 10 * 16 + 15 = 175.
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

}  // namespace

Result<std::vector<Sha256Digest>> parseServerCaPins(std::string_view text) {
    std::vector<Sha256Digest> pins;
    // Caught here because the loop would report a blank text as an empty entry 1.
    if (trimmed(text).empty()) return pins;
    std::size_t number = 1;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr takes all that is left. After a trailing comma that is nothing,
        // so "<hash>," fails with entry 2 empty.
        QO_ASSIGN_OR_RETURN(const Sha256Digest pin, parseHash(trimmed(text.substr(0, comma)), number));
        pins.push_back(pin);
        if (comma == std::string_view::npos) return pins;
        text.remove_prefix(comma + 1);
        ++number;
    }
}

}  // namespace qo::registry
