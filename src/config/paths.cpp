#include "config/paths.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "config/exe_path.h"
#include "config/path_text.h"
#include "config/product.h"

namespace qo::config {
namespace {

Result<std::string> inExeDir(std::initializer_list<std::string_view> parts) {
    Result<std::string> dir = GetExeDir();
    if (!dir) return dir;
    std::string path = *dir;
    for (const std::string_view part : parts) path = joinPath({path, part});
    return path;
}

}  // namespace

Result<std::string> GetExeDir() {
    Result<std::string> exe = getExePath();
    if (!exe) return exe;
    return parentDir(*exe);
}

Result<std::string> GetServiceExePath() { return inExeDir({kServiceExeName}); }

Result<std::string> GetUpdaterExePath() { return inExeDir({kUpdaterExeName}); }

Result<std::string> GetAgentUpdateDirPath() { return inExeDir({kUpdateDirName}); }

Result<std::string> GetBeatsConfigPath(const std::string& beatsType) {
    return inExeDir({kBeatsDirName, beatsType, beatsType + ".yml"});
}

Result<std::string> GetBeatsExePath(const std::string& beatsType) {
    return inExeDir({kBeatsDirName, beatsType, beatsType + ".exe"});
}

}  // namespace qo::config
