/*
 * Works through the server's answer in a fixed order: check interval, beats agents, update offer,
 * then the certificate setting. A failed interval or beats agent is sent to the error queue and
 * the next step still runs. For one beats agent the configuration comes before the wanted state,
 * because a replacement restarts the agent and so can change the state that is to be corrected.
 */
#include "handler/status_response.h"

#include "servicecontrol/errors.h"
#include "servicecontrol/service_codes.h"

namespace qo::handler {

StatusResponseHandler::StatusResponseHandler(registry::SettingsStore& settings, beats::BeatsInspector& inspector,
                                             beats::BeatsController& controller, ConfigInstaller& configs,
                                             update::UpdateOffer& updates)
    : settings_(settings), inspector_(inspector), controller_(controller), configs_(configs), updates_(updates) {}

void StatusResponseHandler::applyCheckInterval(std::int64_t wanted, Ticker& ticker, ErrorQueue& errorHandler) {
    std::chrono::seconds current = registry::kDefaultCheckInterval;
    if (Result<std::chrono::seconds> stored = settings_.checkInterval(); stored) {
        current = *stored;
    } else {
        errorHandler.send(std::move(stored).error());
    }
    // 0 leaves the interval as it is, and an unchanged one neither writes the setting nor resets
    // the ticker.
    if (wanted == 0 || wanted == current.count()) return;
    // Stored, such a value would also break every later start of the agent.
    if (wanted < 0 || wanted > kLongestCheckIntervalSeconds) {
        errorHandler.send(Error("Check interval from the server refused: " + std::to_string(wanted) +
                                " seconds is not between 1 and " + std::to_string(kLongestCheckIntervalSeconds)));
        return;
    }
    // Stored before the ticker changes: if saving fails, the ticker keeps its period instead of
    // running at one the settings lack.
    if (Outcome saved = handleCheckIntervalResponse(settings_, wanted); !saved) {
        errorHandler.send(std::move(saved).error());
        return;
    }
    if (Outcome reset = ticker.reset(std::chrono::seconds(wanted)); !reset) errorHandler.send(std::move(reset).error());
}

PutStatusDetails StatusResponseHandler::HandlePutStatusResponse(const api::PutStatusResponse& response, Ticker& ticker,
                                                                ErrorQueue& errorHandler) {
    applyCheckInterval(response.Agent.CheckInterval, ticker, errorHandler);

    PutStatusDetails details;
    // One change is enough to set the flag; a later agent without a change does not clear it.
    for (const auto& [beatsType, detail] : response.Agent.Agents) {
        if (handleAgentResponse(beatsType, detail, errorHandler)) details.BeatsStateChanged = true;
    }
    updates_.handleUpdateURLResponse(response, errorHandler);
    settings_.saveValidateServerCertificate(!response.Agent.InsecureSkipVerify);
    return details;
}

Outcome handleCheckIntervalResponse(registry::SettingsStore& settings, std::int64_t seconds) {
    return settings.saveCheckInterval(std::chrono::seconds(seconds));
}

bool StatusResponseHandler::handleAgentResponse(const beats::BeatsType& beatsType,
                                                const api::PutStatusResponseAgentDetail& detail,
                                                ErrorQueue& errorHandler) {
    if (!beats::IsBeatsType(beatsType)) {
        errorHandler.send(servicecontrol::serviceDoesNotExist(beatsType));
        return false;
    }
    // `before` stays as read here and is the baseline for the result, while `current` follows the
    // restart and the commands below.
    Result<beats::State> before = inspector_.GetState(beatsType);
    if (!before) {
        errorHandler.send(std::move(before).error());
        return false;
    }
    beats::State current = *before;
    if (!detail.ConfigVersion.empty()) {
        // When the replacement fails, the wanted state is not applied for this answer.
        if (Outcome replaced = configs_.checkVersionAndReplaceConfig(beatsType, detail.ConfigVersion); !replaced) {
            errorHandler.send(std::move(replaced).error());
            return false;
        }
        // A replacement restarts the beats agent, which starts a stopped one:
        // the wanted state is applied to the state it left.
        Result<beats::State> restarted = inspector_.GetState(beatsType);
        if (!restarted) {
            errorHandler.send(std::move(restarted).error());
            return false;
        }
        current = *restarted;
    }
    // A default Outcome is a success, so an agent already in the wanted state, or in one that is
    // neither running nor stopped, gets no command and sends no error.
    Outcome applied;
    if (detail.State == "running" && current.NativeState == servicecontrol::kStopped) {
        applied = controller_.Start(beatsType);
        if (applied) current.NativeState = servicecontrol::kRunning;
    } else if (detail.State == "stopped" && current.NativeState == servicecontrol::kRunning) {
        applied = controller_.Stop(beatsType);
        if (applied) current.NativeState = servicecontrol::kStopped;
    }
    if (!applied) errorHandler.send(std::move(applied).error());
    // Compared with the state before the replacement: an agent that was stopped, was started by
    // the restart and is stopped again for the wanted state "stopped" gives false.
    return current.NativeState != before->NativeState;
}

}  // namespace qo::handler
