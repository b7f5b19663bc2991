/*
 * Bounds-checked reads from a byte source: readRange checks the range against the source's size
 * before it allocates or reads, and the in-memory source checks again for direct callers.
 */
#include "common/byte_source.h"

#include <algorithm>
#include <string>

#include "common/outside_text.h"

namespace qo {

Result<std::vector<std::uint8_t>> readRange(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                                            std::string_view what) {
    const std::uint64_t size = source.size();
    // Subtracting avoids the wrap that offset + length could have; the first test keeps the
    // subtraction from wrapping. With size 10, offset 8 and length 3 are refused, while offset 10
    // and length 0 pass.
    if (offset > size || length > size - offset) {
        return Error("the file of " + std::to_string(size) + " bytes ends before the " + escapeControls(what) + " (" +
                     std::to_string(length) + " bytes at offset " + std::to_string(offset) + ")");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    QO_TRY(source.readAt(offset, bytes));
    return bytes;
}

Outcome MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (offset > bytes_.size() || into.size() > bytes_.size() - offset) {
        return Error("read of " + std::to_string(into.size()) + " bytes at offset " + std::to_string(offset) +
                     " past the end of " + std::to_string(bytes_.size()) + " bytes");
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
    return {};
}

}  // namespace qo
