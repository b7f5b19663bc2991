// What the agent does about an update at service start: installs the new
// updater program that an update package brought, once its signature is
// checked, and removes what the update left behind (the previous service
// program kept as a backup, and the update directory).
#pragma once

#include <functional>
#include <string>

#include "common/result.h"

namespace qo::update {

// The paths and file operations the two steps use; the process uses
// processSelfUpdateWorld().
struct SelfUpdateWorld {
    std::function<Result<std::string>()> updateDirPath;
    std::function<Result<std::string>()> serviceExePath;
    std::function<Result<std::string>()> updaterExePath;
    std::function<Outcome(const std::string& path)> verifySignedFile;
    std::function<bool(const std::string& path)> isAbsent;
    std::function<Outcome(const std::string& path)> deleteFile;
    // Replaces a file already at `to`.
    std::function<Outcome(const std::string& from, const std::string& to)> moveFile;
    std::function<Outcome(const std::string& path)> removeTree;
};

SelfUpdateWorld processSelfUpdateWorld();

// No error when there is no new updater or it was installed.
Outcome UpdateUpdaterBinary(const SelfUpdateWorld& world);
Outcome CleanupUpdateFiles(const SelfUpdateWorld& world);

}  // namespace qo::update
