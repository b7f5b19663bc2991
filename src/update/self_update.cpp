#include "update/self_update.h"

#include "config/path_text.h"
#include "config/product.h"
#include "logger/logger.h"

namespace qo::update {

Outcome SelfUpdate::CheckUnpackedPrograms() {
    QO_ASSIGN_OR_RETURN(const std::string updateDir, paths_.GetAgentUpdateDirPath());
    const std::string programs = config::joinPath({updateDir, config::kUpdateProgramsDirName});
    QO_TRY(verifier_.VerifySignedFile(config::joinPath({programs, config::kServiceExeName})));
    const std::string updater = config::joinPath({programs, config::kUpdaterExeName});
    if (files_.isAbsent(updater)) return {};
    return verifier_.VerifySignedFile(updater);
}

Outcome SelfUpdate::UpdateUpdaterBinary() {
    QO_ASSIGN_OR_RETURN(const std::string updateDir, paths_.GetAgentUpdateDirPath());
    const std::string newUpdater = config::joinPath({updateDir, config::kUpdateProgramsDirName, config::kUpdaterExeName});
    if (files_.isAbsent(newUpdater)) return {};

    logger::Debug("Verifying updater PE file certificate");
    if (Outcome verified = verifier_.VerifySignedFile(newUpdater); !verified) {
        return Error::wrap("Could not validate PE file certificate", std::move(verified).error());
    }
    QO_ASSIGN_OR_RETURN(const std::string installed, paths_.GetUpdaterExePath());
    // Replaced in one step: at no moment is there no updater, and one that
    // has gone missing does not keep the new one out. A running updater
    // refuses the replacement.
    return files_.moveFileReplacing(newUpdater, installed);
}

Outcome SelfUpdate::CleanupUpdateFiles() {
    Result<std::string> updateDir = paths_.GetAgentUpdateDirPath();
    if (!updateDir) return Error::wrap("Could not resolve service update dir path", std::move(updateDir).error());
    Result<std::string> serviceExe = paths_.GetServiceExePath();
    if (!serviceExe) return Error::wrap("Could not resolve service exe file", std::move(serviceExe).error());

    const std::string backup = config::joinPath({config::parentDir(*serviceExe), config::kBackupExeName});
    if (!files_.isAbsent(backup)) {
        if (Outcome deleted = files_.deleteFile(backup); !deleted) {
            return Error::wrap("Could not remove previous backup file", std::move(deleted).error());
        }
    }
    return files_.removeTree(*updateDir);
}

}  // namespace qo::update
