/*
 * Polls a started service in two phases: runningProcess() waits for the running state and hands
 * back the process id, then watchStartedService() checks state and id until the settle period is
 * over. Both read the status through query(), whose error ends the watch at once. The settle
 * period counts from the moment the service was seen running, not from its start.
 */
#include "update/service_watch.h"

#include <algorithm>

#include "servicecontrol/service_codes.h"

namespace qo::update {
namespace {

Result<servicecontrol::ServiceStatus> query(servicecontrol::ServiceCommands& services, const std::string& name) {
    QO_ASSIGN_OR_WRAP(servicecontrol::ServiceStatus status, services.queryService(name),
                      "Could not query windows service status");
    return status;
}

Result<std::uint32_t> runningProcess(servicecontrol::ServiceCommands& services, const std::string& name,
                                     Clock& clock, const ServiceWatchWaits& waits) {
    const Instant runBy = clock.now() + waits.running;
    for (;;) {
        QO_ASSIGN_OR_RETURN(const servicecontrol::ServiceStatus status, query(services, name));
        if (status.currentState == servicecontrol::kRunning) return status.processId;
        // The start was accepted: a stopped service has already ended.
        if (status.currentState == servicecontrol::kStopped) return Error("Service stopped before it was running");
        // Tested after the query, so the status is read at least once even with a bound of zero,
        // and a service that came to run during the last sleep still counts.
        if (clock.now() >= runBy) {
            return Error("Service did not reach the running state within " + std::to_string(waits.running.count()) +
                         " seconds");
        }
        clock.sleepFor(waits.poll);
    }
}

}  // namespace

Outcome watchStartedService(servicecontrol::ServiceCommands& services, const std::string& name, Clock& clock,
                            const ServiceWatchWaits& waits) {
    QO_ASSIGN_OR_RETURN(const std::uint32_t process, runningProcess(services, name, clock, waits));
    const Instant settled = clock.now() + waits.settle;
    while (clock.now() < settled) {
        // The last sleep is cut to the time left: with 100 ms to go it lasts 100 ms instead of the
        // default 300, and the status is still read once after it.
        clock.sleepFor(std::min<Duration>(waits.poll, settled - clock.now()));
        QO_ASSIGN_OR_RETURN(const servicecontrol::ServiceStatus status, query(services, name));
        if (status.currentState != servicecontrol::kRunning) {
            return Error("Service left the running state (state=" + std::to_string(status.currentState) + ")");
        }
        // A service that ended and was restarted between two polls shows the running state both
        // times; only the changed process id tells.
        if (status.processId != process) {
            return Error("Service was started again as another process (process " + std::to_string(process) +
                         ", then " + std::to_string(status.processId) + ")");
        }
    }
    return {};
}

}  // namespace qo::update
