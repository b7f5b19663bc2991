/*
 * Turns an offset and a length into an owned buffer, with the bounds test ahead of the allocation.
 */
#include "pe/byte_source.h"

#include <string>

namespace qo::pe {

Result<std::vector<std::uint8_t>> readRange(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                                            std::string_view what) {
    const std::uint64_t size = source.size();
    // The subtraction cannot wrap after the first test, whereas offset + length could. With size
    // 100 and offset 90, length 11 is refused.
    if (offset > size || length > size - offset) {
        return Error("the file of " + std::to_string(size) + " bytes ends before the " + std::string(what) + " (" +
                     std::to_string(length) + " bytes at offset " + std::to_string(offset) + ")");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    QO_TRY(source.readAt(offset, bytes));
    return bytes;
}

}  // namespace qo::pe
