// The agent's work as the run loop drives it: the status cycle, the
// start-up maintenance of the update files, and stopping both beats agents
// when the service stops. They decide only order and where errors go.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>

#include "api/api.h"
#include "beats/beats.h"
#include "common/clock.h"
#include "common/ticker.h"
#include "handler/status_response.h"
#include "service/orchestrator_service.h"
#include "update/self_update.h"
#include "update/update_coordination.h"

namespace qo::app {

using service::ErrorQueue;
using service::OrchestratorService;

inline constexpr std::chrono::seconds kStartupMaintenanceDelay{10};
// Reports sent again at once within one cycle after a beats agent changed.
inline constexpr int kMostRepeatsPerCycle = 3;

// What the three actions call; the process uses processAgentWorld().
struct AgentWorld {
    std::function<Result<api::PutStatusResponse>(int retriesCount)> putStatus;
    std::function<handler::PutStatusDetails(const api::PutStatusResponse&, Ticker&, ErrorQueue&)>
        handlePutStatusResponse;
    std::function<Outcome()> updateUpdaterBinary;
    std::function<Outcome()> cleanupUpdateFiles;
    std::function<Outcome(const beats::BeatsType&)> stop;
    // Held by the maintenance against the update handling of a cycle.
    std::mutex* updateFilesLock = nullptr;
    // Whether a cycle of this process handed the update files to an updater
    // that may still be at work on them.
    std::function<bool()> updaterAtWork;
    Clock* clock = nullptr;
};

AgentWorld processAgentWorld(api::ManagementServer& server, handler::StatusResponseHandler& answers,
                             update::UpdateCoordination& coordination, update::UpdateFiles& files,
                             beats::BeatsController& beats);

// One status report and the handling of its answer, repeated at once (at
// most kMostRepeatsPerCycle times) while the handling changes a beats
// agent's state, so the server sees the change.
void tellOrchestratorStatus(const AgentWorld& world, Ticker& ticker, ErrorQueue& errorHandler);

// Waits, then installs a new updater and removes what an update left,
// unless this process has just handed the update files to the updater.
void startupMaintenance(const AgentWorld& world, ErrorQueue& errorHandler);

// Stops "filebeat", then "winlogbeat"; a failure only goes to the debug log.
void stopBeatsAgents(const AgentWorld& world);

// The run loop with the three actions over `world`.
OrchestratorService agentService(const AgentWorld& world, service::CheckIntervalReader checkInterval);

}  // namespace qo::app
