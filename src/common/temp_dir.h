// The system's directory for temporary files (Windows build only).
#pragma once

#include <string>

#include "common/result.h"

namespace qo {

// GetTempPathW's directory, ending in a backslash, however long it is.
Result<std::string> temporaryDirectory();

}  // namespace qo
