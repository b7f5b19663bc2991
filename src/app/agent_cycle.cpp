#include "app/agent_cycle.h"

#include <memory>
#include <mutex>

#include "logger/logger.h"

namespace qo::app {

void AgentCycle::tellOrchestratorStatus(Ticker& ticker, ErrorQueue& errorHandler) {
    if (maintenanceDue_.exchange(false) &&
        maintainUnlessAnUpdaterWorks(errorHandler) == Maintenance::UpdaterHoldsLock) {
        maintenanceDue_ = true;
    }
    reportUntilSettled(ticker, errorHandler);
    connections_.closeKeptConnections();
}

void AgentCycle::reportUntilSettled(Ticker& ticker, ErrorQueue& errorHandler) {
    for (int repeats = 0;; ++repeats) {
        Result<api::PutStatusResponse> response = server_.PutStatus(1);
        if (!response) return errorHandler.send(std::move(response).error());
        if (Outcome written = truth_.saveLastReportUtc(wallClock_.wallNow()); !written) {
            errorHandler.send(Error::wrap("Could not record the last report's time", std::move(written).error()));
        }
        if (!answers_.HandlePutStatusResponse(*response, ticker, errorHandler).BeatsStateChanged) return;
        // A server that keeps flipping the wanted state, or a beats agent that
        // dies after each start, would otherwise hold the run loop for good.
        if (repeats == kMostRepeatsPerCycle) {
            return logger::Warning("Beats state keeps changing, reporting again at the next tick");
        }
    }
}

void AgentCycle::startupMaintenance(ErrorQueue& errorHandler) {
    clock_.sleepFor(kStartupMaintenanceDelay);
    const Instant giveUpAt = clock_.now() + kUpdaterLockWait;
    while (maintainUnlessAnUpdaterWorks(errorHandler) == Maintenance::UpdaterHoldsLock) {
        if (clock_.now() >= giveUpAt) {
            logger::Debug("An updater holds its lock, the start-up maintenance is left to a later cycle");
            maintenanceDue_ = true;
            return;
        }
        clock_.sleepFor(kUpdaterLockPoll);
    }
}

AgentCycle::Maintenance AgentCycle::maintainUnlessAnUpdaterWorks(ErrorQueue& errorHandler) {
    const std::lock_guard lock(coordination_.filesLock());
    if (coordination_.updaterAtWork()) {
        logger::Debug("The update files are handed to the updater, the start-up maintenance leaves them to it");
        return Maintenance::Done;
    }
    // The updater that started this process may still be watching it, and
    // roll back from the backup. Taken only while no updater this process
    // started can be at work: such an updater would find it held and give up.
    Result<std::unique_ptr<update::HeldUpdaterLock>> held = updaterLocks_.tryTake();
    if (!held) {
        // As the updater, which goes on without its lock: the files would
        // otherwise stay for good.
        errorHandler.send(Error::wrap("Could not make sure that no updater runs", std::move(held).error()));
    } else if (!*held) {
        return Maintenance::UpdaterHoldsLock;
    }
    if (Outcome installed = files_.UpdateUpdaterBinary(); !installed) errorHandler.send(std::move(installed).error());
    if (Outcome cleaned = files_.CleanupUpdateFiles(); !cleaned) errorHandler.send(std::move(cleaned).error());
    return Maintenance::Done;
}

void AgentCycle::stopBeatsAgents() {
    logger::Debug("Stopping windows service and beats agents");
    for (const beats::BeatsType& beatsType : beats::AllBeatsTypes) {
        if (Outcome stopped = beats_.Stop(beatsType); !stopped) {
            logger::Debug("Error stopping beats agent " + beatsType + ": " + stopped.error().message());
        }
    }
}

OrchestratorService agentService(AgentCycle& cycle, service::CheckIntervalReader checkInterval, Clock& clock) {
    return OrchestratorService(
        [&cycle](Ticker& ticker, ErrorQueue& errorHandler) { cycle.tellOrchestratorStatus(ticker, errorHandler); },
        [&cycle](ErrorQueue& errorHandler) { cycle.startupMaintenance(errorHandler); },
        [&cycle] { cycle.stopBeatsAgents(); }, std::move(checkInterval), clock);
}

}  // namespace qo::app
