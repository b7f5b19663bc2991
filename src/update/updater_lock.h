// The updater's lock: a file in the install directory, opened without any
// sharing and deleted when closed, so that one updater at a time works on
// the service program and the update files. Only administrators and SYSTEM
// may create files there, so no other user can take it first; and a process
// that ends lets it go. Windows build only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/win_handles.h"
#include "config/paths.h"
#include "update/updater_locks.h"

namespace qo::update {

class UpdaterLock final : public HeldUpdaterLock {
public:
    // The lock, held until this object is destroyed; none while another
    // process (or another holder in this one) has it. Any other failure, a
    // missing directory or a denied creation, is an error.
    static Result<std::optional<UpdaterLock>> tryTake(const std::string& path);

private:
    explicit UpdaterLock(UniqueFileHandle file) : file_(std::move(file)) {}

    UniqueFileHandle file_;
};

// The lock file beside the updater program `updaterExe`.
std::string updaterLockPath(const std::string& updaterExe);

// UpdaterLock::tryTake() of the lock file beside the installed updater.
Result<std::optional<UpdaterLock>> takeUpdaterLock(config::ProgramPaths& paths);

// The lock of the installed updater, as the agent takes it.
class InstalledUpdaterLocks final : public UpdaterLocks {
public:
    explicit InstalledUpdaterLocks(config::ProgramPaths& paths) : paths_(paths) {}

    Result<std::unique_ptr<HeldUpdaterLock>> tryTake() override;

private:
    config::ProgramPaths& paths_;
};

}  // namespace qo::update
