/*
 * Turns address literals into 16 bytes and compares those bytes. A colon in the text selects the
 * IPv6 parser, which splits at "::" and reads the groups on either side; other text must be a
 * dotted quad and is stored behind the mapped prefix. Text that is no literal, such as a host
 * name, gives nullopt rather than an error.
 */
#include "client/ip_address.h"

#include <charconv>
#include <vector>

namespace qo::client {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

// The first 12 bytes mark an address as IPv4; parse overwrites the last four.
constexpr Bytes kV4MappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

// Dotted quad of decimal parts without leading zeros (an octal reading of
// "010" would otherwise differ between resolvers).
std::optional<std::array<std::uint8_t, 4>> parseV4(std::string_view text) {
    std::array<std::uint8_t, 4> parts{};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i + 1 == parts.size();
        // The last part must have no dot after it and the others must have one, so "1.2.3" and
        // "1.2.3.4.5" both fail.
        if (last != (dot == std::string_view::npos)) return std::nullopt;
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character that is no digit, so the check of `end` is what
        // refuses "1a".
        if (error != std::errc{} || end != part.data() + part.size() || value > 255) return std::nullopt;
        parts[i] = static_cast<std::uint8_t>(value);
        if (!last) text.remove_prefix(dot + 1);
    }
    return parts;
}

// Reads groups of one to four hex digits between colons. Empty text gives no groups, which is how
// "::1" gets its empty head. A dotted quad is taken only as the last item and goes to `v4Tail`,
// not into the groups.
std::optional<std::vector<std::uint16_t>> parseGroups(std::string_view text, bool allowV4Tail,
                                                      std::optional<std::array<std::uint8_t, 4>>& v4Tail) {
    std::vector<std::uint16_t> groups;
    if (text.empty()) return groups;
    while (true) {
        const std::size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && allowV4Tail && group.find('.') != std::string_view::npos) {
            v4Tail = parseV4(group);
            if (!v4Tail) return std::nullopt;
            return groups;
        }
        // An empty group refuses a trailing colon as in "1:" and also a second "::", which is left
        // in the tail after the split at the first.
        if (group.empty() || group.size() > 4) return std::nullopt;
        unsigned value = 0;
        const auto [end, error] = std::from_chars(group.data(), group.data() + group.size(), value, 16);
        if (error != std::errc{} || end != group.data() + group.size()) return std::nullopt;
        groups.push_back(static_cast<std::uint16_t>(value));
        if (colon == std::string_view::npos) return groups;
        text.remove_prefix(colon + 1);
    }
}

std::optional<Bytes> parseV6(std::string_view text) {
    const std::size_t gap = text.find("::");
    std::optional<std::array<std::uint8_t, 4>> headTail;
    std::optional<std::array<std::uint8_t, 4>> v4Tail;
    std::optional<std::vector<std::uint16_t>> head;
    std::optional<std::vector<std::uint16_t>> tail;
    if (gap == std::string_view::npos) {
        head = parseGroups(text, true, v4Tail);
        tail = std::vector<std::uint16_t>{};
    } else {
        head = parseGroups(text.substr(0, gap), false, headTail);
        tail = parseGroups(text.substr(gap + 2), true, v4Tail);
    }
    if (!head || !tail) return std::nullopt;
    const std::size_t tailBytes = tail->size() * 2 + (v4Tail ? 4 : 0);
    const std::size_t usedBytes = head->size() * 2 + tailBytes;
    // Without "::" the groups must fill all 16 bytes; with it they may fill 14 at most, so the gap
    // stands for at least one zero group.
    if (gap == std::string_view::npos ? usedBytes != 16 : usedBytes > 14) return std::nullopt;

    Bytes bytes{};
    std::size_t at = 0;
    for (const std::uint16_t group : *head) {
        bytes[at++] = static_cast<std::uint8_t>(group >> 8);
        bytes[at++] = static_cast<std::uint8_t>(group & 0xff);
    }
    // The tail is aligned to the end and the bytes between stay zero: "fd00::1:2" fills bytes 0
    // and 1, then 12 to 15.
    at = 16 - tailBytes;
    for (const std::uint16_t group : *tail) {
        bytes[at++] = static_cast<std::uint8_t>(group >> 8);
        bytes[at++] = static_cast<std::uint8_t>(group & 0xff);
    }
    if (v4Tail) {
        for (const std::uint8_t part : *v4Tail) bytes[at++] = part;
    }
    return bytes;
}

}  // namespace

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
    if (text.find(':') != std::string_view::npos) {
        const auto bytes = parseV6(text);
        if (!bytes) return std::nullopt;
        return IpAddress(*bytes);
    }
    const auto v4 = parseV4(text);
    if (!v4) return std::nullopt;
    Bytes bytes = kV4MappedPrefix;
    for (std::size_t i = 0; i < v4->size(); ++i) bytes[12 + i] = (*v4)[i];
    return IpAddress(bytes);
}

bool IpAddress::isV4() const {
    for (std::size_t i = 0; i < 12; ++i) {
        if (bytes_[i] != kV4MappedPrefix[i]) return false;
    }
    return true;
}

bool IpAddress::isLoopback() const {
    if (isV4()) return bytes_[12] == 127;
    Bytes loopback{};
    loopback[15] = 1;
    return bytes_ == loopback;
}

bool IpAddress::inNetwork(const IpAddress& network, int prefixBits) const {
    if (network.isV4()) {
        if (!isV4()) return false;
        prefixBits += 96;
    }
    for (int bit = 0; bit < prefixBits; ++bit) {
        // Bits count from the top of each byte: bit 103 is mask 0x01 of byte 12.
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (bit % 8));
        if ((bytes_[bit / 8] & mask) != (network.bytes_[bit / 8] & mask)) return false;
    }
    return true;
}

}  // namespace qo::client
