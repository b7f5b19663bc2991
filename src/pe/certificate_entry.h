// The first entry of a PE image's certificate table (WIN_CERTIFICATE).
#pragma once

#include <cstdint>
#include <vector>

#include "common/result.h"
#include "common/byte_source.h"

namespace qo::pe {

struct CertificateEntry {
    std::uint32_t length = 0;  // dwLength: the whole entry, its 8-byte header included
    std::uint16_t revision = 0;
    std::uint16_t certificateType = 0;
    std::vector<std::uint8_t> content;  // the length - 8 bytes after the header
};

// The entry at file offset `offset`. A length below the header's 8 bytes or
// reaching past the end of the file is refused before any buffer is made.
Result<CertificateEntry> resolveCertDER(const ByteSource& file, std::uint32_t offset);

}  // namespace qo::pe
