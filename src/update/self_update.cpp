#include "update/self_update.h"

#include "config/path_text.h"
#include "config/product.h"
#include "logger/logger.h"

namespace qo::update {

Outcome UpdateUpdaterBinary(const SelfUpdateWorld& world) {
    QO_ASSIGN_OR_RETURN(const std::string updateDir, world.updateDirPath());
    const std::string newUpdater = config::joinPath({updateDir, config::kUpdateProgramsDirName, config::kUpdaterExeName});
    if (world.isAbsent(newUpdater)) return {};

    logger::Debug("Verifying updater PE file certificate");
    if (Outcome verified = world.verifySignedFile(newUpdater); !verified) {
        return Error::wrap("Could not validate PE file certificate", std::move(verified).error());
    }
    QO_ASSIGN_OR_RETURN(const std::string installed, world.updaterExePath());
    // Replaced in one step: at no moment is there no updater, and one that
    // has gone missing does not keep the new one out. A running updater
    // refuses the replacement.
    return world.moveFile(newUpdater, installed);
}

Outcome CleanupUpdateFiles(const SelfUpdateWorld& world) {
    Result<std::string> updateDir = world.updateDirPath();
    if (!updateDir) return Error::wrap("Could not resolve service update dir path", std::move(updateDir).error());
    Result<std::string> serviceExe = world.serviceExePath();
    if (!serviceExe) return Error::wrap("Could not resolve service exe file", std::move(serviceExe).error());

    const std::string backup = config::joinPath({config::parentDir(*serviceExe), config::kBackupExeName});
    if (!world.isAbsent(backup)) {
        if (Outcome deleted = world.deleteFile(backup); !deleted) {
            return Error::wrap("Could not remove previous backup file", std::move(deleted).error());
        }
    }
    return world.removeTree(*updateDir);
}

}  // namespace qo::update
