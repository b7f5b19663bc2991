// The Windows version name sent to the management server.
#pragma once

#include <string>

#include "common/result.h"

namespace qo::registry {

// "<ProductName> <major>.<minor>.<CurrentBuild>" from
// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion. A value that cannot be
// read is warned about and left empty or 0; only an unopenable key fails.
Result<std::string> GetWindowsVersionName();

}  // namespace qo::registry
