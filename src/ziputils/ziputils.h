// Unpacking ZIP archives (the update package).
#pragma once

#include <string>

#include "common/result.h"

namespace qo::ziputils {

// Unpacks every entry of the archive at `archivePath` into `destination`,
// in the order of the archive's central directory; the first entry that
// cannot be unpacked ends it, and what was written before stays. An archive
// of more than 4,096 entries or 1 GiB is refused before anything is written.
// Every directory it makes is for SYSTEM and the Administrators alone.
Outcome Extract(const std::string& archivePath, const std::string& destination);

}  // namespace qo::ziputils
