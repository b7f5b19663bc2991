// Paths for the W functions in their long form ("\\?\C:\..." or
// "\\?\UNC\server\share\..."), so that deep trees are not cut at
// MAX_PATH (Windows build only).
#pragma once

#include <string>

#include "common/result.h"

namespace qo {

// The full path of `path` (as GetFullPathNameW resolves it), in its long form.
Result<std::wstring> longPath(const std::string& path);

}  // namespace qo
