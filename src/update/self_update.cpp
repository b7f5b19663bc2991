/*
 * Works on the package unpacked in the update directory and on the backup of the service program.
 * CheckUnpackedPrograms() changes no file, UpdateUpdaterBinary() moves the new updater out of that
 * directory, and CleanupUpdateFiles() deletes the directory with whatever is still in it. The
 * installation must therefore come before the clean-up, or the new updater is lost.
 */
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
    // Only an absent updater is passed over; one that is present must pass the check as well,
    // because it is installed later.
    if (files_.isAbsent(updater)) return {};
    return verifier_.VerifySignedFile(updater);
}

Outcome SelfUpdate::UpdateUpdaterBinary() {
    QO_ASSIGN_OR_RETURN(const std::string updateDir, paths_.GetAgentUpdateDirPath());
    const std::string newUpdater = config::joinPath({updateDir, config::kUpdateProgramsDirName, config::kUpdaterExeName});
    if (files_.isAbsent(newUpdater)) return {};

    logger::Debug("Verifying updater PE file certificate");
    // The check comes before the move, so a refused file does not replace the installed updater.
    QO_TRY_WRAP(verifier_.VerifySignedFile(newUpdater), "Could not validate PE file certificate");
    QO_ASSIGN_OR_RETURN(const std::string installed, paths_.GetUpdaterExePath());
    // Replaced in one step: at no moment is there no updater, and one that
    // has gone missing does not keep the new one out. A running updater
    // refuses the replacement.
    return files_.moveFileReplacing(newUpdater, installed);
}

Outcome SelfUpdate::CleanupUpdateFiles() {
    QO_ASSIGN_OR_WRAP(std::string updateDir, paths_.GetAgentUpdateDirPath(),
                      "Could not resolve service update dir path");
    QO_ASSIGN_OR_WRAP(std::string serviceExe, paths_.GetServiceExePath(), "Could not resolve service exe file");

    const std::string backup = config::joinPath({config::parentDir(serviceExe), config::kBackupExeName});
    if (!files_.isAbsent(backup)) {
        // A failure here returns before the update directory is touched, so a later call finds
        // both and can start over.
        QO_TRY_WRAP(files_.deleteFile(backup), "Could not remove previous backup file");
    }
    return files_.removeTree(updateDir);
}

}  // namespace qo::update
