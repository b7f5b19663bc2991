// The updater program's work: stop the agent's service, check the new
// service program's signature, keep the current one as the backup, move the
// new one in and start the service; put the backup back when the new one
// cannot be moved in or started.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/result.h"

namespace qo::update {

// The waits of the shipped updater.
struct UpdaterWaits {
    std::chrono::seconds stopRetry{5};
    std::chrono::seconds verificationFailed{300};
    std::chrono::seconds recovery{60};
};

// What the updater stops, starts, checks and moves; the program uses
// processUpdaterWorld().
struct UpdaterWorld {
    std::string serviceName;
    std::function<Outcome()> stopService;
    std::function<Outcome()> startService;
    std::function<Result<std::string>()> serviceExePath;
    std::function<Result<std::string>()> updateDirPath;
    std::function<Outcome(const std::string& path)> verifySignedFile;
    // Replaces a file already at `to`.
    std::function<Outcome(const std::string& from, const std::string& to)> moveFile;
    UpdaterWaits waits;
    Clock* clock = nullptr;
};

UpdaterWorld processUpdaterWorld();

Outcome UpdateFromDir(const UpdaterWorld& world);
Outcome recoverFromPath(const UpdaterWorld& world, const std::string& backupPath);

}  // namespace qo::update
