// The updater program's work: stop the agent's service, check the new
// service program's signature, keep the current one as the backup, move the
// new one in, start the service and watch it; put the backup back when the
// new one cannot be moved in, started or does not stay running. No way out
// leaves the service stopped.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/file_system.h"
#include "common/result.h"
#include "config/paths.h"
#include "pe/pe.h"
#include "registry/update_failure.h"
#include "servicecontrol/service_control.h"
#include "update/service_watch.h"

namespace qo::update {

// The waits of the shipped updater.
struct UpdaterWaits {
    std::chrono::seconds stopRetry{5};
    std::chrono::seconds verificationFailed{300};
    std::chrono::seconds recovery{60};
    ServiceWatchWaits watch;
    // How long a program that has just stopped may keep its file in use.
    std::chrono::seconds programRelease{10};
};

// The updater over the service commands, the install layout, the signature
// check, the files, the clock that paces its waits, and the agent's record
// of its update's try with the calendar clock that dates it; the agent's
// service is the one it stops and starts.
class Updater {
public:
    Updater(servicecontrol::ServiceCommands& services, config::ProgramPaths& paths, pe::SignedFileVerifier& verifier,
            FileOperations& files, Clock& clock, registry::UpdateFailureSettings& failures, WallClock& wallClock,
            UpdaterWaits waits = {})
        : services_(services),
          paths_(paths),
          verifier_(verifier),
          files_(files),
          clock_(clock),
          failures_(failures),
          wallClock_(wallClock),
          waits_(waits) {}

    // Every failure after the stop ends with one start of whatever program
    // is then in place, unless a start was the last thing tried; the error
    // stays the failure's.
    Outcome UpdateFromDir();
    // The backup's move is tried again, at the watch's poll interval, until
    // `releaseBound` has passed.
    Outcome recoverFromPath(const std::string& backupPath, Duration releaseBound = Duration::zero());

private:
    Outcome replaceServiceProgram();
    Outcome stopWithOneRetry();
    Outcome stopService();
    Outcome startService();
    Outcome move(const std::string& from, const std::string& to);
    void startWhateverIsInPlace();
    Outcome rollBackNewService(const std::string& backupPath, Error why,
                               const Result<std::optional<registry::UpdateFailure>>& tried);
    void recordFailedTry(const Result<std::optional<registry::UpdateFailure>>& tried);

    servicecontrol::ServiceCommands& services_;
    config::ProgramPaths& paths_;
    pe::SignedFileVerifier& verifier_;
    FileOperations& files_;
    Clock& clock_;
    registry::UpdateFailureSettings& failures_;
    WallClock& wallClock_;
    UpdaterWaits waits_;
    bool startTriedSinceLastMove_ = false;
};

}  // namespace qo::update
