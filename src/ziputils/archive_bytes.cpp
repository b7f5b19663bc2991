/*
 * Copies a checked range out of an archive held in memory.
 */
#include "ziputils/archive_bytes.h"

namespace qo::ziputils {

Result<std::string> MemoryArchiveBytes::read(std::uint64_t offset, std::size_t length) {
    // Testing the offset first keeps the subtraction from wrapping; offset + length could
    // overflow.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return Error("read past the end of the archive");
    return std::string(bytes_.substr(static_cast<std::size_t>(offset), length));
}

}  // namespace qo::ziputils
