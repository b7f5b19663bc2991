#include "handler/status_response.h"

#include "beats/errors.h"
#include "services/service_codes.h"

namespace qo::handler {
namespace {

constexpr char kCheckIntervalKey[] = "agent_check_inverval";
constexpr std::chrono::seconds kDefaultCheckInterval{120};

void applyCheckInterval(const HandlerWorld& world, std::int64_t wanted, Ticker& ticker, ErrorQueue& errorHandler) {
    std::chrono::seconds current = kDefaultCheckInterval;
    if (Result<std::chrono::seconds> stored = world.settings->getCheckInterval(); stored) {
        current = *stored;
    } else {
        errorHandler.send(std::move(stored).error());
    }
    if (wanted == 0 || wanted == current.count()) return;
    // Stored, such a value would also break every later start of the agent.
    if (wanted < 0 || wanted > kLongestCheckIntervalSeconds) {
        errorHandler.send(Error("Check interval from the server refused: " + std::to_string(wanted) +
                                " seconds is not between 1 and " + std::to_string(kLongestCheckIntervalSeconds)));
        return;
    }
    if (Outcome saved = handleCheckIntervalResponse(*world.settings, wanted); !saved) {
        errorHandler.send(std::move(saved).error());
        return;
    }
    if (Outcome reset = ticker.reset(std::chrono::seconds(wanted)); !reset) errorHandler.send(std::move(reset).error());
}

}  // namespace

PutStatusDetails HandlePutStatusResponse(const HandlerWorld& world, const api::PutStatusResponse& response,
                                         Ticker& ticker, ErrorQueue& errorHandler) {
    applyCheckInterval(world, response.Agent.CheckInterval, ticker, errorHandler);

    PutStatusDetails details;
    for (const auto& [beatsType, detail] : response.Agent.Agents) {
        if (handleAgentResponse(world, beatsType, detail, errorHandler)) details.BeatsStateChanged = true;
    }
    world.handleUpdateURLResponse(response, errorHandler);
    world.settings->saveValidateServerCertificate(!response.Agent.InsecureSkipVerify);
    return details;
}

Outcome handleCheckIntervalResponse(registry::SettingsStore& settings, std::int64_t seconds) {
    return settings.saveValue(kCheckIntervalKey, std::to_string(seconds));
}

bool handleAgentResponse(const HandlerWorld& world, const beats::BeatsType& beatsType,
                         const api::PutStatusResponseAgentDetail& detail, ErrorQueue& errorHandler) {
    if (!beats::IsBeatsType(beatsType)) {
        errorHandler.send(beats::serviceDoesNotExist(beatsType));
        return false;
    }
    Result<beats::State> state = world.getState(beatsType);
    if (!state) {
        errorHandler.send(std::move(state).error());
        return false;
    }
    if (!detail.ConfigVersion.empty()) {
        if (Outcome replaced = world.checkVersionAndReplaceConfig(beatsType, detail.ConfigVersion); !replaced) {
            errorHandler.send(std::move(replaced).error());
            return false;
        }
    }
    // Decided on the state read before the replacement, which restarts it.
    Outcome changed;
    if (detail.State == "running" && state->NativeState == services::kStopped) {
        changed = world.start(beatsType);
    } else if (detail.State == "stopped" && state->NativeState == services::kRunning) {
        changed = world.stop(beatsType);
    } else {
        return false;
    }
    if (!changed) {
        errorHandler.send(std::move(changed).error());
        return false;
    }
    return true;
}

}  // namespace qo::handler
