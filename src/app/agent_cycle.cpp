#include "app/agent_cycle.h"

#include "logger/logger.h"

namespace qo::app {

void tellOrchestratorStatus(const AgentWorld& world, Ticker& ticker, ErrorQueue& errorHandler) {
    for (int repeats = 0;; ++repeats) {
        Result<api::PutStatusResponse> response = world.putStatus(1);
        if (!response) return errorHandler.send(std::move(response).error());
        if (!world.handlePutStatusResponse(*response, ticker, errorHandler).BeatsStateChanged) return;
        // A server that keeps flipping the wanted state, or a beats agent that
        // dies after each start, would otherwise hold the run loop for good.
        if (repeats == kMostRepeatsPerCycle) {
            return logger::Warning("Beats state keeps changing, reporting again at the next tick");
        }
    }
}

void startupMaintenance(const AgentWorld& world, ErrorQueue& errorHandler) {
    world.clock->sleepFor(kStartupMaintenanceDelay);
    const std::lock_guard lock(*world.updateFilesLock);
    if (world.updaterAtWork()) {
        logger::Debug("The update files are handed to the updater, the start-up maintenance leaves them to it");
        return;
    }
    if (Outcome installed = world.updateUpdaterBinary(); !installed) errorHandler.send(std::move(installed).error());
    if (Outcome cleaned = world.cleanupUpdateFiles(); !cleaned) errorHandler.send(std::move(cleaned).error());
}

void stopBeatsAgents(const AgentWorld& world) {
    logger::Debug("Stopping windows service and beats agents");
    for (const beats::BeatsType& beatsType : beats::AllBeatsTypes) {
        if (Outcome stopped = world.stop(beatsType); !stopped) {
            logger::Debug("Error stopping beats agent " + beatsType + ": " + stopped.error().message());
        }
    }
}

OrchestratorService agentService(const AgentWorld& world, service::CheckIntervalReader checkInterval) {
    return OrchestratorService(
        [world](Ticker& ticker, ErrorQueue& errorHandler) { tellOrchestratorStatus(world, ticker, errorHandler); },
        [world](ErrorQueue& errorHandler) { startupMaintenance(world, errorHandler); },
        [world] { stopBeatsAgents(world); }, std::move(checkInterval), *world.clock);
}

}  // namespace qo::app
