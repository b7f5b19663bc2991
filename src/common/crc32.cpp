/*
 * Hands the bytes to zlib's crc32_z, whose size_t length spares splitting large inputs.
 */
#include "common/crc32.h"

#include <zlib.h>

namespace qo {

std::uint32_t crc32(std::string_view data, std::uint32_t crcSoFar) {
    return static_cast<std::uint32_t>(
        crc32_z(crcSoFar, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

}  // namespace qo
