// Where an archive entry may be written: only strictly inside the
// destination directory, and only under a name that Windows holds as it is
// written (no device names, no characters it refuses or silently drops).
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::ziputils {

// The normalised target of `entryName` inside `destination`, or an error
// for a name that leaves it, names the directory itself, is absolute or
// carries a drive or share, or that Windows cannot hold.
Result<std::string> entryTarget(std::string_view destination, std::string_view entryName);

}  // namespace qo::ziputils
