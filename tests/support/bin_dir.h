// The build's bin directory (where the programs under test lie), from the
// environment variable QO_BIN_DIR that the test run sets.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace qo::testing {

// A Unix path, as CTest passes it, is turned into its Wine drive path Z:\...
Result<std::filesystem::path> binDir();

// A Unix path from the test's environment as Wine reaches it (Z:\...); any
// other path as it is.
std::filesystem::path fromUnixPath(std::wstring path);

}  // namespace qo::testing
