#include "service/orchestrator_service.h"

#include <mutex>
#include <thread>
#include <utility>

#include "logger/logger.h"
#include "registry/settings_store.h"
#include "service/failure_guard.h"

namespace qo::service {
namespace {

using namespace std::chrono_literals;

constexpr Duration kInterrogateRepeatDelay = 100ms;
constexpr Duration kUnexpectedControlWarningInterval = 1min;

constexpr ServiceStatus kRunningStatus{.currentState = servicecontrol::kRunning,
                                       .controlsAccepted = kAcceptStopAndShutdown};
constexpr ServiceStatus kPausedStatus{.currentState = servicecontrol::kPaused,
                                      .controlsAccepted = kAcceptStopAndShutdown};

bool endsTheService(const ChangeRequest& request) {
    return request.Cmd == servicecontrol::kControlStop || request.Cmd == servicecontrol::kControlShutdown;
}

// Each error is written in the thread that sends it, one at a time and
// before the sender goes on, so that no thread of its own waits for errors
// between the cycles.
class WarningWriter final : public ErrorQueue {
public:
    void send(Error error) override {
        std::lock_guard lock(mutex_);
        logger::Warning(error.message());
    }

private:
    std::mutex mutex_;
};

}  // namespace

OrchestratorService::OrchestratorService(AgentCycle agentCycle, StartupMaintenance startupMaintenance,
                                         ShutdownAction shutdownAction, CheckIntervalReader checkInterval,
                                         Clock& clock)
    : agentCycle_(std::move(agentCycle)),
      startupMaintenance_(std::move(startupMaintenance)),
      shutdownAction_(std::move(shutdownAction)),
      checkInterval_(std::move(checkInterval)),
      clock_(clock) {}

ExitCode OrchestratorService::Execute(const std::vector<std::string>& /*args*/, ChangeQueue& r,
                                      const StatusSink& changes) {
    changes(ServiceStatus{.currentState = servicecontrol::kStartPending});
    changes(kRunningStatus);

    guarded([&] {
        Ticker ticker = startTicker();
        // Shared with the startup maintenance, which may outlive Execute.
        const std::shared_ptr<ErrorQueue> errorHandler = std::make_shared<WarningWriter>();
        runLoop(ticker, errorHandler, r, changes);
        changes(ServiceStatus{.currentState = servicecontrol::kStopPending});
    });
    return ExitCode{};
}

Ticker OrchestratorService::startTicker() {
    const Result<std::chrono::seconds> checkInverval = checkInterval_();
    if (!checkInverval) logger::FatalError(checkInverval.error());
    if (Result<Ticker> ticker = Ticker::create(clock_, *checkInverval)) return std::move(ticker).value();
    // A period the ticker refuses would otherwise stop the agent for good;
    // the server sets a valid one at the next answer.
    logger::Warning("Check interval of " + std::to_string(checkInverval->count()) + " seconds is out of range, using " +
                    std::to_string(registry::kDefaultCheckInterval.count()) + " seconds");
    return Ticker::create(clock_, registry::kDefaultCheckInterval).value();
}

void OrchestratorService::runLoop(Ticker& ticker, const std::shared_ptr<ErrorQueue>& errorHandler,
                                  ChangeQueue& r, const StatusSink& changes) {
    agentCycle_(ticker, *errorHandler);

    std::thread([maintenance = startupMaintenance_, errorHandler] {
        guarded([&] { maintenance(*errorHandler); });
    }).detach();

    WarningThrottle unexpectedControl(clock_, kUnexpectedControlWarningInterval);
    // Any local user may send interrogate and user-defined requests without
    // pause: a stop goes first, then a due tick, and only then the request
    // taken, so a stream of them delays a cycle by one request at most.
    for (;;) {
        const std::optional<ChangeRequest> request = r.receiveUntil(ticker.nextDue());
        if (request && endsTheService(*request)) return shutdownAction_();
        if (ticker.takeTick()) {
            agentCycle_(ticker, *errorHandler);
            // A stop sent during the cycle still goes before the request taken.
            if (request && r.tryReceiveIf(endsTheService)) return shutdownAction_();
        }
        if (request) handle(*request, changes, unexpectedControl);
    }
}

void OrchestratorService::handle(const ChangeRequest& request, const StatusSink& changes,
                                 WarningThrottle& unexpectedControl) {
    switch (request.Cmd) {
        case servicecontrol::kControlInterrogate:
            changes(request.CurrentStatus);
            clock_.sleepFor(kInterrogateRepeatDelay);
            changes(request.CurrentStatus);
            return;
        case servicecontrol::kControlPause:
            changes(kPausedStatus);
            return;
        case servicecontrol::kControlContinue:
            changes(kRunningStatus);
            return;
        default:
            unexpectedControl.warn("Unexpected control request #" + describe(request));
            return;
    }
}

}  // namespace qo::service
