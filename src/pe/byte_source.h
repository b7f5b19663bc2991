// Random access to the bytes of a file under verification, so that the
// readers of outside input work over bytes and read only what they check.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qo::pe {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;

    // Exactly `into.size()` bytes starting at `offset`, or an error.
    virtual Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

// The `length` bytes at `offset`, refused without reading when they do not
// all lie inside the source; `what` names them in the refusal.
Result<std::vector<std::uint8_t>> readRange(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                                            std::string_view what);

}  // namespace qo::pe
