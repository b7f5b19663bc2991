// Unpacking an archive into a directory, entry by entry in the order of its
// central directory, within bounds that keep a package from filling the
// disk; the first entry that fails ends it, and what was written before
// stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_source.h"
#include "common/error.h"
#include "common/result.h"
#include "ziputils/extract_target.h"

namespace qo::ziputils {

// An update package holds two programs and a few files beside them.
inline constexpr std::size_t kMaxExtractEntries = 4096;
inline constexpr std::uint64_t kMaxExtractBytes = std::uint64_t{1} << 30;

// An archive over either bound is refused before anything is written
// ("Could not extract update: ..."). The reader stops each entry at its
// declared size, so the bytes written stay within the bound too, whatever
// the data holds.
Outcome extractArchive(const ByteSource& archive, const std::string& destination, ExtractTarget& target);

}  // namespace qo::ziputils
