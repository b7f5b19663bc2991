// Random access to the bytes of an archive, so that the reader takes only
// the records and data it needs, never the whole file at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::ziputils {

class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly `length` bytes at `offset`; the caller keeps the range within size().
    virtual Result<std::string> read(std::uint64_t offset, std::size_t length) = 0;
};

// An archive held in memory.
class MemoryArchiveBytes : public ArchiveBytes {
public:
    explicit MemoryArchiveBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::string> read(std::uint64_t offset, std::size_t length) override;

private:
    std::string_view bytes_;
};

}  // namespace qo::ziputils
