/*
 * Formats 16 bytes as UUID text in one pass, high nibble first, after stamping version 4 and the
 * variant into bytes 6 and 8.
 */
#include "registry/uuid.h"

namespace qo::registry {

std::string formatUuidV4(std::array<unsigned char, 16> random) {
    random[6] = static_cast<unsigned char>((random[6] & 0x0F) | 0x40);
    random[8] = static_cast<unsigned char>((random[8] & 0x3F) | 0x80);
    constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < random.size(); ++i) {
        // Hyphens here give digit groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kHex[random[i] >> 4];
        text += kHex[random[i] & 0x0F];
    }
    return text;
}

}  // namespace qo::registry
