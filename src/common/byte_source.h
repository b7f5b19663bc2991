// Random access to untrusted bytes, so that the readers of outside input
// read only the ranges they have checked, never a whole file at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qo {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Exactly `into.size()` bytes starting at `offset`, or an error.
    virtual Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

// The `length` bytes at `offset`, refused without reading when they do not
// all lie inside the source; `what` names them in the refusal, its control
// characters escaped.
Result<std::vector<std::uint8_t>> readRange(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                                            std::string_view what);

// Bytes viewed as text, for the interfaces that take pieces of data as chars.
inline std::string_view asChars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Bytes held elsewhere in memory, which must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    explicit MemoryByteSource(std::string_view bytes)
        : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}

    std::uint64_t size() const override { return bytes_.size(); }
    Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace qo
