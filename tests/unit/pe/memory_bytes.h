// A ByteSource over bytes in memory that keeps every read it was asked
// for, so that tests see what a reader read and that it read nothing it had
// not checked first.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/byte_source.h"

namespace qo::pe::testing {

struct Read {
    std::uint64_t offset;
    std::uint64_t length;
    bool operator==(const Read&) const = default;
};

class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    std::uint64_t size() const override { return bytes_.size(); }

    Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        reads_.push_back({offset, into.size()});
        return MemoryByteSource(bytes_).readAt(offset, into);
    }

    const std::vector<Read>& reads() const { return reads_; }

private:
    std::vector<std::uint8_t> bytes_;
    mutable std::vector<Read> reads_;
};

}  // namespace qo::pe::testing
