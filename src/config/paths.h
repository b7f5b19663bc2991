// Install paths, all relative to the directory of the running program file.
#pragma once

#include <string>

#include "common/result.h"

namespace qo::config {

Result<std::string> GetExeDir();
Result<std::string> GetServiceExePath();
Result<std::string> GetUpdaterExePath();
Result<std::string> GetAgentUpdateDirPath();
Result<std::string> GetBeatsConfigPath(const std::string& beatsType);
Result<std::string> GetBeatsExePath(const std::string& beatsType);
// Makes a new randomly named directory in the system's temporary directory
// and returns "update.zip" inside it (the file is not created).
Result<std::string> GetAgentUpdateZipPath();

}  // namespace qo::config
