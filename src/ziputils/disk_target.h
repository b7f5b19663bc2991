// Extraction onto the disk: directories for SYSTEM and the Administrators
// alone, files that take their rights from them, the read-only attribute,
// and long paths (Windows build only).
#pragma once

#include <memory>

#include "ziputils/extract_target.h"

namespace qo::ziputils {

std::unique_ptr<ExtractTarget> makeDiskTarget();

}  // namespace qo::ziputils
