/*
 * Replaces the service program with the unpacked one and puts the old one back when the new one
 * cannot be moved in, started or kept running. UpdateFromDir() runs replaceServiceProgram(), which
 * stops the service, verifies the new file, moves the old one to the backup, moves the new one in,
 * then starts and watches it; later failures go through recoverFromPath(). startService() and
 * move() share startTriedSinceLastMove_, from which UpdateFromDir() learns whether the program in
 * place is still owed a start.
 */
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
    // Set before the call, so that a failed start counts as tried and UpdateFromDir() does not
    // repeat it.
    startTriedSinceLastMove_ = true;
    return services_.startService(std::string(config::kServiceName));
}

Outcome Updater::move(const std::string& from, const std::string& to) {
    // Cleared even if the move then fails. When a rollback cannot move the backup into place, the
    // earlier start of the new program no longer counts, and UpdateFromDir() makes one more
    // attempt with whatever is there.
    startTriedSinceLastMove_ = false;
    return files_.moveFileReplacing(from, to);
}

void Updater::startWhateverIsInPlace() {
    logger::Warning("Update failed, starting the service with the program in place");
    // A failed start is only logged, so that UpdateFromDir() still returns the error that ended
    // the update.
    if (Outcome started = startService(); !started) {
        logger::Error(Error::wrap("Could not start windows service", std::move(started).error()).message());
    }
}

Outcome Updater::stopWithOneRetry() {
    if (stopService()) return {};
    logger::Error("Could not stop windows service (" + std::string(config::kServiceName) + "), retrying in 5 seconds");
    clock_.sleepFor(waits_.stopRetry);
    // The first stop's error is dropped; this one is returned if the second try fails too.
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
    // Checked before either file is moved, so a refusal leaves the old program in its place. It is
    // started from here, which also keeps UpdateFromDir() from starting it a second time.
    if (Outcome verified = verifier_.VerifySignedFile(newServiceExe); !verified) {
        clock_.sleepFor(waits_.verificationFailed);
        if (!startService()) logger::Error("Could not start windows service");
        return Error::wrap("Could not validate PE file certificate, orchestrator not updated",
                           std::move(verified).error());
    }

    const std::string backup = config::joinPath({config::parentDir(serviceExe), config::kBackupExeName});
    // Once this succeeds, nothing lies at the service's path until the next move, so from there on
    // each failure has to bring the backup back.
    QO_TRY_WRAP(move(serviceExe, backup), "Could not backup service exe file");
    if (Outcome moved = move(newServiceExe, serviceExe); !moved) {
        logger::Warning(Error::wrap("Could not move new binary, recovering", moved.error()).message());
        return recoverFromPath(backup);
    }
    // Read before the new agent runs: offered the version it runs, it ends
    // the record of the try, which a rollback must keep.
    const Result<std::optional<registry::UpdateFailure>> tried = failures_.updateFailure();
    logger::Debug("Windows service binary replaced, starting service with new binary");
    if (Outcome started = startService(); !started) {
        logger::Warning(
            Error::wrap("Could not start windows service with the binary, recovering", started.error()).message());
        return recoverFromPath(backup);
    }
    if (Outcome watched = watchStartedService(services_, std::string(config::kServiceName), clock_, waits_.watch);
        !watched) {
        // If the rollback itself fails, its error is returned in place of the watch's, which
        // rollBackNewService() has already logged by then.
        QO_TRY(rollBackNewService(backup, watched.error(), tried));
        return Error::wrap("New service did not stay running, rolled back", std::move(watched).error());
    }
    logger::Debug("Service updated");
    return {};
}

Outcome Updater::rollBackNewService(const std::string& backupPath, Error why,
                                    const Result<std::optional<registry::UpdateFailure>>& tried) {
    logger::Warning(Error::wrap("New service did not stay running, recovering", std::move(why)).message());
    // The backup cannot go back over a program that still runs, and a new
    // agent still running could end the record once more.
    if (Outcome stopped = stopService(); !stopped) {
        // Only warned about: the service may have stopped all the same, and the repeated moves in
        // recoverFromPath() find out whether the file can be replaced.
        logger::Warning(Error::wrap("Could not stop windows service", std::move(stopped).error()).message());
    }
    // Written after the stop, so the new agent can no longer clear it, and before the recovery, so
    // the old agent finds it when it starts.
    recordFailedTry(tried);
    // A service reports itself stopped before its process has ended.
    return recoverFromPath(backupPath, waits_.programRelease);
}

void Updater::recordFailedTry(const Result<std::optional<registry::UpdateFailure>>& tried) {
    if (!tried) {
        return logger::Warning(Error::wrap("Could not read the record of the update's try", tried.error()).message());
    }
    if (!*tried) return logger::Warning("No record of the update's try, the failed update is not recorded");
    // Version, hash and count stay as they were read before the start; only the time moves to now.
    // With a count of 2 the 15 minutes thus run from this failure, not from the moment the updater
    // was launched.
    registry::UpdateFailure failure = **tried;
    failure.at = std::chrono::floor<std::chrono::seconds>(wallClock_.wallNow());
    if (Outcome saved = failures_.saveUpdateFailure(failure); !saved) {
        logger::Warning(Error::wrap("Could not record the failed update", std::move(saved).error()).message());
    }
}

Outcome Updater::recoverFromPath(const std::string& backupPath, Duration releaseBound) {
    logger::Debug("Recovering service binary from previous version");
    QO_ASSIGN_OR_WRAP(const std::string serviceExe, paths_.GetServiceExePath(), "Could not resolve service exe file");
    // The first move is made whatever the bound. A bound of zero allows no repeat; a longer one
    // repeats the move at the watch's poll interval until it succeeds or the time is up.
    const Instant giveUpAt = clock_.now() + releaseBound;
    Outcome moved = move(backupPath, serviceExe);
    while (!moved && clock_.now() < giveUpAt) {
        clock_.sleepFor(waits_.watch.poll);
        moved = move(backupPath, serviceExe);
    }
    if (!moved) {
        return Error::wrap("Could not recover service exe file from backup", std::move(moved).error());
    }
    logger::Debug("Service binary recovered, starting service after 60 seconds");
    clock_.sleepFor(waits_.recovery);
    // The move above cleared the flag and this start sets it again, so if it fails UpdateFromDir()
    // does not try another.
    QO_TRY_WRAP(startService(), "Could not start windows service with recovered exe file");
    return {};
}

}  // namespace qo::update
