/*
 * Makes text fit for a one-line message by replacing control characters with visible escapes and
 * cutting long text. controlLength() decides what counts as a control character, for both the
 * escaping and the test for it. excerpt() cuts the raw text first and escapes afterwards, so no
 * escape is split and the limit counts characters of the original.
 */
#include "common/outside_text.h"

namespace qo {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the control character that starts at text[i], 0 if none does.
std::size_t controlLength(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return 1;
    // Past the end this gives 0, which matches none of the ranges below, so a sequence cut short
    // is not taken for a control character.
    const auto next = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    // U+0080..U+009F
    if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return 2;
    // U+2028 and U+2029
    if (byte == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3;
    return 0;
}

// Expects exactly the bytes that controlLength() measured, as the size alone selects the form of
// the escape.
void appendEscape(std::string& out, std::string_view control) {
    const auto byte = static_cast<unsigned char>(control[0]);
    if (control.size() == 1) {
        if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        }
        return;
    }
    // After the lead byte 0xC2 the second byte equals the code point: C2 85 is U+0085. For E2 80
    // A8 the last byte adds 0x28 to 0x2000, giving U+2028.
    const unsigned codePoint = control.size() == 2
                                   ? static_cast<unsigned char>(control[1])
                                   : 0x2000u | (static_cast<unsigned char>(control[2]) - 0x80u);
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(codePoint >> shift) & 0x0F];
}

}  // namespace

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t length = controlLength(text, i); length > 0) {
            appendEscape(out, text.substr(i, length));
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool holdsControlCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (controlLength(text, i) > 0) return true;
    }
    return false;
}

std::size_t characterCount(std::string_view text) {
    std::size_t characters = 0;
    for (const char c : text) {
        if (!isContinuation(static_cast<unsigned char>(c))) ++characters;
    }
    return characters;
}

std::string excerpt(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    std::size_t end = 0;
    // Stops at the first byte of the character after the last one kept, so no sequence is split.
    // With a limit of 3, "naïve" stops at byte 4 and gives "naï... (2 characters cut)".
    for (; end < text.size(); ++end) {
        if (isContinuation(static_cast<unsigned char>(text[end]))) continue;
        if (characters == maxCharacters) break;
        ++characters;
    }
    if (end == text.size()) return escapeControls(text);
    return escapeControls(text.substr(0, end)) + cutMark(characterCount(text.substr(end)));
}

std::string cutMark(std::size_t cutCharacters) {
    return "... (" + std::to_string(cutCharacters) + " characters cut)";
}

}  // namespace qo
