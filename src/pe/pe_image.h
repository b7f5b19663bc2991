// The PE image reader: the DOS header, the PE signature, the COFF file header
// and the optional header of PE32 and PE32+ images, as far as the signature
// check needs them. Every offset, size and count taken from the file is
// checked against the file before it is used.
#pragma once

#include <cstdint>

#include "common/result.h"
#include "common/byte_source.h"

namespace qo::pe {

struct PeImage {
    // False for an image whose COFF header declares no optional header.
    bool hasOptionalHeader = false;
    // The file offset in the certificate table's data directory entry; 0
    // when the image has none (an optional header with fewer than five
    // data directories has none).
    std::uint32_t certificateTableOffset = 0;
};

Result<PeImage> readPeImage(const ByteSource& file);

}  // namespace qo::pe
