// The build's bin directory (where the programs under test lie), from the
// environment variable QO_BIN_DIR that the test run sets.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace qo::testing {

// A Unix path, as CTest passes it, is turned into its Wine drive path Z:\...
Result<std::filesystem::path> binDir();

}  // namespace qo::testing
