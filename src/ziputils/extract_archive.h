// Unpacking an archive into a directory, entry by entry in the order of its
// central directory; the first entry that fails ends it, and what was
// written before stays.
#pragma once

#include <string>

#include "common/byte_source.h"
#include "common/error.h"
#include "common/result.h"
#include "ziputils/extract_target.h"

namespace qo::ziputils {

// An entry that could not be unpacked; the message is the step's own and the
// reason stays in the cause.
struct ExtractError : ErrorKind {};

Outcome extractArchive(const ByteSource& archive, const std::string& destination, ExtractTarget& target);

}  // namespace qo::ziputils
