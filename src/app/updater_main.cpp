// quorvane-orchestrator-updater.exe: started by the agent without arguments
// once an update package is unpacked; swaps in the new service program and
// rolls back to the old one when the new one cannot be moved in, started or
// does not stay running.
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/file_system.h"
#include "config/paths.h"
#include "config/product.h"
#include "logger/logger.h"
#include "logger/process_exit.h"
#include "pe/pe.h"
#include "registry/registry_settings.h"
#include "servicecontrol/service_control.h"
#include "update/updater.h"
#include "update/updater_lock.h"

int wmain(int, wchar_t**) {
    qo::registry::SettingsStore& settings = qo::registry::newRegistrySettings();
    (void)qo::logger::InitEventLog(std::string(qo::config::kUpdaterEventSource), settings.logLevel());
    qo::logger::Debug("Starting quorvane orchestrator-updater");

    qo::config::InstallLayout layout;
    // A second updater (an agent that started one and was restarted before
    // it stopped it, or one started by hand) would find the service
    // stopping, fail and race the first over the same files. The lock is a
    // file where only administrators and SYSTEM create files: a named
    // object could be taken first by any user, and no update would ever run.
    std::optional<qo::update::UpdaterLock> lock;
    qo::Result<std::optional<qo::update::UpdaterLock>> taken = qo::update::takeUpdaterLock(layout);
    if (!taken) {
        qo::logger::Warning(qo::Error::wrap("Could not make sure that no other updater runs", taken.error()).message());
    } else if (!*taken) {
        qo::logger::Debug("Another updater is running, leaving the update to it");
        qo::logger::endProcessNow(0);
    } else {
        lock = std::move(*taken);
    }

    qo::update::UpdaterWaits waits;
#ifdef QO_UPDATER_SHORT_WAITS
    // Only the self-update tests' build of this program, kept out of bin/,
    // defines it; the shipped updater waits 5, 300 and 60 seconds, and gives
    // the new service 60 seconds to run and 120 to settle.
    waits = qo::update::UpdaterWaits{
        .stopRetry = std::chrono::seconds(1),
        .verificationFailed = std::chrono::seconds(3),
        .recovery = std::chrono::seconds(2),
        .watch = {.running = std::chrono::seconds(20), .settle = std::chrono::seconds(5)}};
#endif
    qo::servicecontrol::ServiceControl services(qo::servicecontrol::systemServiceControlManager(), qo::systemClock());
    qo::update::Updater updater(services, layout, qo::pe::systemSignedFileVerifier(), qo::systemFileOperations(),
                                qo::systemClock(), settings, qo::systemWallClock(), waits);
    if (const qo::Outcome updated = updater.UpdateFromDir(); !updated) {
        qo::logger::FatalError(updated.error());
    }
    qo::logger::endProcessNow(0);
}
