#include "update/updater.h"

#include "config/path_text.h"
#include "config/product.h"
#include "logger/logger.h"
#include "servicecontrol/service_codes.h"

namespace qo::update {

Outcome Updater::stopService() {
    return services_.controlService(std::string(config::kServiceName), servicecontrol::kControlStop);
}

Outcome Updater::startService() {
    startTriedSinceLastMove_ = true;
    return services_.startService(std::string(config::kServiceName));
}

Outcome Updater::move(const std::string& from, const std::string& to) {
    startTriedSinceLastMove_ = false;
    return files_.moveFileReplacing(from, to);
}

void Updater::startWhateverIsInPlace() {
    logger::Warning("Update failed, starting the service with the program in place");
    if (Outcome started = startService(); !started) {
        logger::Error(Error::wrap("Could not start windows service", std::move(started).error()).message());
    }
}

Outcome Updater::stopWithOneRetry() {
    if (stopService()) return {};
    logger::Error("Could not stop windows service (" + std::string(config::kServiceName) + "), retrying in 5 seconds");
    clock_.sleepFor(waits_.stopRetry);
    QO_TRY_WRAP(stopService(), "Could not stop windows service");
    return {};
}

Outcome Updater::UpdateFromDir() {
    startTriedSinceLastMove_ = false;
    Outcome updated = replaceServiceProgram();
    // A clean stop fires none of the service's failure actions: a way out
    // that did not just try a start would leave the machine without its
    // agent. A stop that failed may have stopped the service all the same.
    if (!updated && !startTriedSinceLastMove_) startWhateverIsInPlace();
    return updated;
}

Outcome Updater::replaceServiceProgram() {
    QO_TRY(stopWithOneRetry());
    logger::Debug("Windows service stopped, replacing with new binary");
    QO_ASSIGN_OR_WRAP(std::string serviceExe, paths_.GetServiceExePath(), "Could not resolve service exe file");
    QO_ASSIGN_OR_WRAP(std::string updateDir, paths_.GetAgentUpdateDirPath(), "Could not get orchestrator update path");
    const std::string newServiceExe =
        config::joinPath({updateDir, config::kUpdateProgramsDirName, config::kServiceExeName});

    logger::Debug("Verifying service PE file certificate");
    if (Outcome verified = verifier_.VerifySignedFile(newServiceExe); !verified) {
        clock_.sleepFor(waits_.verificationFailed);
        if (!startService()) logger::Error("Could not start windows service");
        return Error::wrap("Could not validate PE file certificate, orchestrator not updated",
                           std::move(verified).error());
    }

    const std::string backup = config::joinPath({config::parentDir(serviceExe), config::kBackupExeName});
    QO_TRY_WRAP(move(serviceExe, backup), "Could not backup service exe file");
    if (Outcome moved = move(newServiceExe, serviceExe); !moved) {
        logger::Warning(Error::wrap("Could not move new binary, recovering", moved.error()).message());
        return recoverFromPath(backup);
    }
    logger::Debug("Windows service binary replaced, starting service with new binary");
    if (Outcome started = startService(); !started) {
        logger::Warning(
            Error::wrap("Could not start windows service with the binary, recovering", started.error()).message());
        return recoverFromPath(backup);
    }
    logger::Debug("Service updated");
    return {};
}

Outcome Updater::recoverFromPath(const std::string& backupPath) {
    logger::Debug("Recovering service binary from previous version");
    QO_ASSIGN_OR_WRAP(std::string serviceExe, paths_.GetServiceExePath(), "Could not resolve service exe file");
    QO_TRY_WRAP(move(backupPath, serviceExe), "Could not recover service exe file from backup");
    logger::Debug("Service binary recovered, starting service after 60 seconds");
    clock_.sleepFor(waits_.recovery);
    QO_TRY_WRAP(startService(), "Could not start windows service with recovered exe file");
    return {};
}

}  // namespace qo::update
