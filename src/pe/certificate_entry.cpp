/*
 * Reads the entry in two steps: the fixed header, then the content whose size the header's length
 * field gives.
 */
#include "pe/certificate_entry.h"

#include <string>

#include "common/little_endian.h"

namespace qo::pe {
namespace {

constexpr std::uint32_t kEntryHeaderSize = 8;

}  // namespace

Result<CertificateEntry> resolveCertDER(const ByteSource& file, std::uint32_t offset) {
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> header,
                        readRange(file, offset, kEntryHeaderSize, "certificate table entry header"));
    CertificateEntry entry{.length = readU32(header, 0), .revision = readU16(header, 4), .certificateType = readU16(header, 6), .content = {}};
    // Keeps the subtraction below from wrapping to a huge unsigned size, as 5 - 8 would. A length
    // of exactly 8 passes with empty content.
    if (entry.length < kEntryHeaderSize) {
        return Error("the certificate table entry's length " + std::to_string(entry.length) +
                     " is shorter than its 8-byte header");
    }
    // Widened before the addition, since an offset near 4 GiB plus 8 would wrap in 32 bits.
    QO_ASSIGN_OR_RETURN(entry.content, readRange(file, std::uint64_t{offset} + kEntryHeaderSize,
                                                 entry.length - kEntryHeaderSize, "certificate content"));
    return entry;
}

}  // namespace qo::pe
