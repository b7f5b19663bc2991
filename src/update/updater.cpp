#include "update/updater.h"

#include "config/path_text.h"
#include "config/product.h"
#include "logger/logger.h"

namespace qo::update {
namespace {

Outcome stopWithOneRetry(const UpdaterWorld& world) {
    if (world.stopService()) return {};
    logger::Error("Could not stop windows service (" + world.serviceName + "), retrying in 5 seconds");
    world.clock->sleepFor(world.waits.stopRetry);
    if (Outcome stopped = world.stopService(); !stopped) {
        return Error::wrap("Could not stop windows service", std::move(stopped).error());
    }
    return {};
}

}  // namespace

Outcome UpdateFromDir(const UpdaterWorld& world) {
    QO_TRY(stopWithOneRetry(world));
    logger::Debug("Windows service stopped, replacing with new binary");
    Result<std::string> serviceExe = world.serviceExePath();
    if (!serviceExe) return Error::wrap("Could not resolve service exe file", std::move(serviceExe).error());
    Result<std::string> updateDir = world.updateDirPath();
    if (!updateDir) return Error::wrap("Could not get orchestrator update path", std::move(updateDir).error());
    const std::string newServiceExe =
        config::joinPath({*updateDir, config::kUpdateProgramsDirName, config::kServiceExeName});

    logger::Debug("Verifying service PE file certificate");
    if (Outcome verified = world.verifySignedFile(newServiceExe); !verified) {
        world.clock->sleepFor(world.waits.verificationFailed);
        if (!world.startService()) logger::Error("Could not start windows service");
        return Error::wrap("Could not validate PE file certificate, orchestrator not updated",
                           std::move(verified).error());
    }

    const std::string backup = config::joinPath({config::parentDir(*serviceExe), config::kBackupExeName});
    if (Outcome kept = world.moveFile(*serviceExe, backup); !kept) {
        return Error::wrap("Could not backup service exe file", std::move(kept).error());
    }
    if (Outcome moved = world.moveFile(newServiceExe, *serviceExe); !moved) {
        logger::Warning(Error::wrap("Could not move new binary, recovering", moved.error()).message());
        return recoverFromPath(world, backup);
    }
    logger::Debug("Windows service binary replaced, starting service with new binary");
    if (Outcome started = world.startService(); !started) {
        logger::Warning(
            Error::wrap("Could not start windows service with the binary, recovering", started.error()).message());
        return recoverFromPath(world, backup);
    }
    logger::Debug("Service updated");
    return {};
}

Outcome recoverFromPath(const UpdaterWorld& world, const std::string& backupPath) {
    logger::Debug("Recovering service binary from previous version");
    Result<std::string> serviceExe = world.serviceExePath();
    if (!serviceExe) return Error::wrap("Could not resolve service exe file", std::move(serviceExe).error());
    if (Outcome moved = world.moveFile(backupPath, *serviceExe); !moved) {
        return Error::wrap("Could not recover service exe file from backup", std::move(moved).error());
    }
    logger::Debug("Service binary recovered, starting service after 60 seconds");
    world.clock->sleepFor(world.waits.recovery);
    if (Outcome started = world.startService(); !started) {
        return Error::wrap("Could not start windows service with recovered exe file", std::move(started).error());
    }
    return {};
}

}  // namespace qo::update
