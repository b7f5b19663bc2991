// CRC-32 as gzip and ZIP record it (the IEEE 802.3 polynomial).
#pragma once

#include <cstdint>
#include <string_view>

namespace qo {

// The CRC-32 of `data`; pass the CRC of the bytes before it to go on piece
// by piece.
std::uint32_t crc32(std::string_view data, std::uint32_t crcSoFar = 0);

}  // namespace qo
