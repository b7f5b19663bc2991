/*
 * Copies unreserved bytes as they are and turns others into "%" and two uppercase hex digits, one
 * escape for each byte of a multi-byte character.
 */
#include "api/path_segment.h"

namespace qo::api {
namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void appendEncoded(std::string& out, unsigned char c) {
    // High half first: "/" is 0x2F and becomes "%2F".
    out += '%';
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0F];
}

}  // namespace

std::string pathSegment(std::string_view text) {
    // Dots are unreserved, so this case is singled out: ".." becomes "%2E%2E", while "a..b" stays.
    const bool dotSegment = text == "." || text == "..";
    std::string segment;
    segment.reserve(text.size());
    for (const char c : text) {
        // A plain char may be negative, which would spoil the table index.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte) && !dotSegment) {
            segment += c;
        } else {
            appendEncoded(segment, byte);
        }
    }
    return segment;
}

}  // namespace qo::api
