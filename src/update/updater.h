// The updater program's work: stop the agent's service, check the new
// service program's signature, keep the current one as the backup, move the
// new one in and start the service; put the backup back when the new one
// cannot be moved in or started. No way out leaves the service stopped.
#pragma once

#include <chrono>
#include <string>

#include "common/clock.h"
#include "common/file_system.h"
#include "common/result.h"
#include "config/paths.h"
#include "pe/pe.h"
#include "servicecontrol/service_control.h"

namespace qo::update {

// The waits of the shipped updater.
struct UpdaterWaits {
    std::chrono::seconds stopRetry{5};
    std::chrono::seconds verificationFailed{300};
    std::chrono::seconds recovery{60};
};

// The updater over the service commands, the install layout, the signature
// check, the files and the clock that paces its waits; the agent's service
// is the one it stops and starts.
class Updater {
public:
    Updater(servicecontrol::ServiceCommands& services, config::ProgramPaths& paths, pe::SignedFileVerifier& verifier,
            FileOperations& files, Clock& clock, UpdaterWaits waits = {})
        : services_(services), paths_(paths), verifier_(verifier), files_(files), clock_(clock), waits_(waits) {}

    // Every failure after the stop ends with one start of whatever program
    // is then in place, unless a start was the last thing tried; the error
    // stays the failure's.
    Outcome UpdateFromDir();
    Outcome recoverFromPath(const std::string& backupPath);

private:
    Outcome replaceServiceProgram();
    Outcome stopWithOneRetry();
    Outcome stopService();
    Outcome startService();
    Outcome move(const std::string& from, const std::string& to);
    void startWhateverIsInPlace();

    servicecontrol::ServiceCommands& services_;
    config::ProgramPaths& paths_;
    pe::SignedFileVerifier& verifier_;
    FileOperations& files_;
    Clock& clock_;
    UpdaterWaits waits_;
    bool startTriedSinceLastMove_ = false;
};

}  // namespace qo::update
