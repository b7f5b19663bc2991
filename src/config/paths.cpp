/*
 * Builds install paths by appending names to the directory of the running program file. inExeDir()
 * looks that directory up on each call and passes a failed lookup on as its error.
 */
#include "config/paths.h"

#include "config/exe_path.h"
#include "config/path_text.h"
#include "config/product.h"

namespace qo::config {

Result<std::string> InstallLayout::GetExeDir() {
    Result<std::string> exe = getExePath();
    if (!exe) return exe;
    return parentDir(*exe);
}

Result<std::string> InstallLayout::GetServiceExePath() { return inExeDir({kServiceExeName}); }

Result<std::string> InstallLayout::GetUpdaterExePath() { return inExeDir({kUpdaterExeName}); }

Result<std::string> InstallLayout::GetAgentUpdateDirPath() { return inExeDir({kUpdateDirName}); }

Result<std::string> InstallLayout::GetBeatsConfigPath(const std::string& beatsType) {
    // A type "abc" gives beats\abc\abc.yml. The list may hold a view of the temporary name, as
    // inExeDir() is done with it before the statement ends.
    return inExeDir({kBeatsDirName, beatsType, beatsType + ".yml"});
}

Result<std::string> InstallLayout::GetBeatsExePath(const std::string& beatsType) {
    return inExeDir({kBeatsDirName, beatsType, beatsType + ".exe"});
}

Result<std::string> InstallLayout::inExeDir(std::initializer_list<std::string_view> parts) {
    Result<std::string> dir = GetExeDir();
    if (!dir) return dir;
    std::string path = *dir;
    for (const std::string_view part : parts) path = joinPath({path, part});
    return path;
}

}  // namespace qo::config
