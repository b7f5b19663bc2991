#include "beats/beats_control.h"

#include <chrono>
#include <utility>
#include <vector>

#include "beats/errors.h"
#include "logger/logger.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_control.h"

namespace qo::beats {
namespace {

constexpr auto kWaitSecondsForStopRound = std::chrono::seconds(2);
constexpr auto kWaitSecondsForStartRound = std::chrono::seconds(2);
constexpr int kAttemptBudget = 5;
// A `version` run takes well under a second, a process start on a loaded
// Wine a few: this leaves ample room and still frees a hung agent cycle.
constexpr auto kVersionRunBound = std::chrono::seconds(15);

std::string startFailure(const BeatsType& beatsType) { return "Could not start service [" + beatsType + "]"; }
std::string stopFailure(const BeatsType& beatsType) { return "Could not stop service [" + beatsType + "]"; }

}  // namespace

BeatsControl::BeatsControl(servicecontrol::ServiceControlManager& manager, Clock& clock, ProgramLauncher& launcher,
                           ExePathLookup exePath)
    : manager_(manager), clock_(clock), launcher_(launcher), exePath_(std::move(exePath)) {}

Result<State> BeatsControl::getState(const BeatsType& beatsType) {
    auto status = servicecontrol::getSvcStatus(manager_, beatsType);
    if (!status) return Error::wrap("Could not get beats status", std::move(status).error());
    return State{.NativeState = status->currentState};
}

Result<std::string> BeatsControl::getVersion(const BeatsType& beatsType) {
    if (!IsBeatsType(beatsType)) return serviceDoesNotExist(beatsType);
    QO_ASSIGN_OR_RETURN(const std::string exePath, exePath_(beatsType));
    Result<ProgramRun> run = launcher_.run(exePath, {"version"}, kVersionRunBound);
    if (!run || run->exitCode != 0) return serviceBinaryHasUnexpectedPath(beatsType, exePath);
    return std::move(run->standardOutput);
}

Outcome BeatsControl::start(const BeatsType& beatsType) { return retryStartService(beatsType, kAttemptBudget); }

Outcome BeatsControl::stop(const BeatsType& beatsType) { return retryStopService(beatsType, kAttemptBudget); }

Outcome BeatsControl::restart(const BeatsType& beatsType) {
    logger::Debug("Restarting service [" + beatsType + "]");
    if (auto stopped = retryStopService(beatsType, kAttemptBudget); !stopped) {
        return Error::wrap("Could not restart service [" + beatsType + "]", std::move(stopped).error());
    }
    return retryStartService(beatsType, kAttemptBudget);
}

Outcome BeatsControl::doStart(const BeatsType& beatsType) {
    auto connection = manager_.connect();
    if (!connection) return Error::wrap(startFailure(beatsType), std::move(connection).error());
    auto service = (*connection)->openService(beatsType);
    if (!service) return serviceDoesNotExist(beatsType);
    return (*service)->start();
}

Outcome BeatsControl::doStop(const BeatsType& beatsType) {
    auto connection = manager_.connect();
    if (!connection) return Error::wrap(stopFailure(beatsType), std::move(connection).error());
    auto service = (*connection)->openService(beatsType);
    if (!service) return serviceDoesNotExist(beatsType);
    if (auto sent = (*service)->control(servicecontrol::kControlStop); !sent) {
        return Error::wrap(stopFailure(beatsType), std::move(sent).error());
    }
    return {};
}

// A refused request ends the loop at once, and once the budget is used up
// the state is not read again.
Outcome BeatsControl::retryStartService(const BeatsType& beatsType, int retries) {
    for (; retries > 0; --retries) {
        QO_ASSIGN_OR_RETURN(const State state, getState(beatsType));
        if (state.NativeState == servicecontrol::kRunning) return {};
        if (auto started = doStart(beatsType); !started) {
            return Error::wrap(startFailure(beatsType), std::move(started).error());
        }
        clock_.sleepFor(kWaitSecondsForStartRound);
    }
    return serviceCanNotBeStarted(beatsType);
}

Outcome BeatsControl::retryStopService(const BeatsType& beatsType, int retries) {
    for (; retries > 0; --retries) {
        QO_ASSIGN_OR_RETURN(const State state, getState(beatsType));
        if (state.NativeState == servicecontrol::kStopped) return {};
        if (auto stopped = doStop(beatsType); !stopped) {
            return Error::wrap(stopFailure(beatsType), std::move(stopped).error());
        }
        clock_.sleepFor(kWaitSecondsForStopRound);
    }
    return serviceCanNotBeStopped(beatsType);
}

}  // namespace qo::beats
