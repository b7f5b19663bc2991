// The "ask the size, allocate, ask again" calls of Win32, written once, with
// one rule for a value that grows between two calls: ask again with the new
// size, a bounded number of times.
#pragma once

#include <cstddef>
#include <utility>

#include "common/error.h"
#include "common/result.h"

namespace qo {

// What one call made of the buffer it was given.
struct Fill {
    bool fits = true;       // the whole value is in the buffer
    std::size_t size = 0;   // fits: the units written; otherwise the units needed
};

// The value grew at every one of the attempts.
struct KeptGrowingError : ErrorKind {};

inline constexpr int kGrowToFitAttempts = 8;

// Calls `ask(buffer)` (returning Result<Fill>) with a buffer of `firstSize`
// units, then with each larger size it asks for; the buffer comes back cut to
// the units written. A call that needs no more than it was given, or a value
// still growing after `attempts` calls, is an error.
template <class Buffer, class Ask>
Result<Buffer> growToFit(std::size_t firstSize, Ask&& ask, int attempts = kGrowToFitAttempts) {
    Buffer buffer(firstSize, typename Buffer::value_type{});
    for (int attempt = 1;; ++attempt) {
        QO_ASSIGN_OR_RETURN(const Fill fill, ask(buffer));
        if (fill.fits) {
            buffer.resize(fill.size);
            return buffer;
        }
        if (fill.size <= buffer.size()) {
            return Error("the system asked for a buffer of " + std::to_string(fill.size) +
                         " units after being given " + std::to_string(buffer.size()));
        }
        if (attempt >= attempts) return Error::of(KeptGrowingError(), "the value kept growing while it was read");
        buffer.assign(fill.size, typename Buffer::value_type{});
    }
}

}  // namespace qo
