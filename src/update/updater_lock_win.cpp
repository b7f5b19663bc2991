/*
 * The open file handle is itself the lock: taking it is one CreateFileW call with no sharing, and
 * destroying the UpdaterLock closes the handle. The lock path is derived from the installed
 * updater's path, and the agent's interface wraps the same attempt in a heap object. A lock held
 * elsewhere comes back as an empty success, so callers must test for it apart from an error.
 */
#include "update/updater_lock.h"

#include "common/long_path_win.h"
#include "common/windows_error.h"
#include "config/path_text.h"
#include "config/product.h"

namespace qo::update {

Result<std::optional<UpdaterLock>> UpdaterLock::tryTake(const std::string& path) {
    QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(path));
    // No sharing at all: not even a reader can open the file while it is
    // held, and it is gone once the holder's handle closes.
    UniqueFileHandle file(CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        // OPEN_ALWAYS opens an existing file as readily as it creates one, so the file's presence
        // does not mean the lock is held; the sharing violation does.
        if (GetLastError() == ERROR_SHARING_VIOLATION) return std::optional<UpdaterLock>();
        return lastSystemError();
    }
    return std::optional<UpdaterLock>(UpdaterLock(std::move(file)));
}

Result<std::optional<UpdaterLock>> takeUpdaterLock(config::ProgramPaths& paths) {
    QO_ASSIGN_OR_RETURN(const std::string updaterExe, paths.GetUpdaterExePath());
    return UpdaterLock::tryTake(updaterLockPath(updaterExe));
}

std::string updaterLockPath(const std::string& updaterExe) {
    return config::joinPath({config::parentDir(updaterExe), config::kUpdaterLockFileName});
}

Result<std::unique_ptr<HeldUpdaterLock>> InstalledUpdaterLocks::tryTake() {
    QO_ASSIGN_OR_RETURN(std::optional<UpdaterLock> taken, takeUpdaterLock(paths_));
    if (!taken) return std::unique_ptr<HeldUpdaterLock>();
    return std::unique_ptr<HeldUpdaterLock>(std::make_unique<UpdaterLock>(std::move(*taken)));
}

}  // namespace qo::update
