// The agent's work as the run loop drives it: the status cycle, the
// start-up maintenance of the update files, and stopping both beats agents
// when the service stops. They decide only order and where errors go.
#pragma once

#include <atomic>
#include <chrono>

#include "api/api.h"
#include "beats/beats.h"
#include "client/client.h"
#include "common/clock.h"
#include "common/ticker.h"
#include "handler/answer_handling.h"
#include "registry/settings_store.h"
#include "service/orchestrator_service.h"
#include "update/self_update.h"
#include "update/update_coordination.h"
#include "update/updater_locks.h"

namespace qo::app {

using service::ErrorQueue;
using service::OrchestratorService;

inline constexpr std::chrono::seconds kStartupMaintenanceDelay{10};
// How long the start-up maintenance waits for an updater to let go of its
// lock, looking again at this interval; after that, each cycle looks once.
inline constexpr std::chrono::minutes kUpdaterLockWait = update::kUpdaterRunBound;
inline constexpr std::chrono::seconds kUpdaterLockPoll{2};
// Reports sent again at once within one cycle after a beats agent changed.
inline constexpr int kMostRepeatsPerCycle = 3;

class AgentCycle {
public:
    AgentCycle(api::ManagementServer& server, handler::AnswerHandling& answers,
               const client::KeptConnections& connections, update::UpdateFiles& files, beats::BeatsController& beats,
               update::UpdateCoordination& coordination, update::UpdaterLocks& updaterLocks,
               registry::LocalTruth& truth, Clock& clock, WallClock& wallClock)
        : server_(server),
          answers_(answers),
          connections_(connections),
          files_(files),
          beats_(beats),
          coordination_(coordination),
          updaterLocks_(updaterLocks),
          truth_(truth),
          clock_(clock),
          wallClock_(wallClock) {}

    // The start-up maintenance if it is still due, then one status report
    // and the handling of its answer, repeated at once (at most
    // kMostRepeatsPerCycle times) while the handling changes a beats
    // agent's state, so the server sees the change; each accepted report's
    // time is written; then the connections the cycle kept open are closed.
    void tellOrchestratorStatus(Ticker& ticker, ErrorQueue& errorHandler);

    // Waits, then installs a new updater and removes what an update left
    // while it holds the updater's lock, unless this process has just
    // handed the update files to the updater. An updater that keeps its
    // lock past kUpdaterLockWait leaves the maintenance to a later cycle.
    void startupMaintenance(ErrorQueue& errorHandler);

    // Stops "filebeat", then "winlogbeat"; a failure only goes to the debug log.
    void stopBeatsAgents();

private:
    enum class Maintenance { Done, UpdaterHoldsLock };
    Maintenance maintainUnlessAnUpdaterWorks(ErrorQueue& errorHandler);
    void reportUntilSettled(Ticker& ticker, ErrorQueue& errorHandler);

    api::ManagementServer& server_;
    handler::AnswerHandling& answers_;
    const client::KeptConnections& connections_;
    update::UpdateFiles& files_;
    beats::BeatsController& beats_;
    update::UpdateCoordination& coordination_;
    update::UpdaterLocks& updaterLocks_;
    registry::LocalTruth& truth_;
    Clock& clock_;
    WallClock& wallClock_;
    // Set by the maintenance's own task, taken by the run loop's cycle.
    std::atomic<bool> maintenanceDue_ = false;
};

// The run loop with the three actions of `cycle`, which must outlive it.
OrchestratorService agentService(AgentCycle& cycle, service::CheckIntervalReader checkInterval, Clock& clock);

}  // namespace qo::app
