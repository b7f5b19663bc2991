#include <chrono>
#include <string>
#include <utility>

#include "api/agent_facts.h"
#include "api/json.h"
#include "api/path_segment.h"
#include "api/remote_call.h"
#include "api/world.h"
#include "config/build_settings.h"
#include "logger/logger.h"
#include "servicecontrol/service_codes.h"

namespace qo::api {
namespace {

constexpr std::chrono::seconds pendingStateWaitSecondsRound{5};
constexpr int kPendingStateReads = 10;

Result<std::string> convertWinBeatsStateToAPIBeatsState(const beats::State& state) {
    switch (state.NativeState) {
        case servicecontrol::kStopped: return std::string("stopped");
        case servicecontrol::kRunning: return std::string("running");
        case servicecontrol::kPaused: return std::string("paused");
        default: return beatServiceIsPendingError();
    }
}

// One report and the id it is sent under.
struct Report {
    std::string assignedID;
    PutStatusRequest status;
};

// Every fact of one report, gathered afresh; nothing is sent on a failure.
Result<Report> gatherReport(const ApiWorld& world) {
    QO_ASSIGN_OR_RETURN(AgentFacts facts, gatherAgentFacts(world));
    Result<std::string> id = getAssignedID(world);
    if (!id) return Error::wrap("Could not determine assigned id", std::move(id).error());
    Result<std::vector<std::string>> channels = world.channels();
    if (!channels) return Error::wrap("Could not determine event log channels", std::move(channels).error());

    PutStatusRequest status{.Hostname = std::move(facts.hostname),
                            .NodeID = std::move(facts.nodeID),
                            .OsType = kOsType,
                            .OsVersion = std::move(facts.osVersion),
                            .Version = std::string(config::AppVersion),
                            .Agents = {},
                            .EventLogChannels = std::move(channels).value()};
    for (const beats::BeatsType& beatsType : beats::AllBeatsTypes) {
        QO_ASSIGN_OR_RETURN(std::string state, getAPIBeatsStateOrTimeout(world, beatsType, kPendingStateReads));
        QO_ASSIGN_OR_RETURN(std::string version, world.beatsVersion(beatsType));
        status.Agents[beatsType] = PutStatusRequestAgent{.Version = std::move(version), .State = std::move(state)};
    }
    return Report{.assignedID = std::move(id).value(), .status = std::move(status)};
}

}  // namespace

Result<std::string> getAPIBeatsStateOrTimeout(const ApiWorld& world, const beats::BeatsType& beatsType, int retries) {
    // A negative allowance reads nothing, as 0 does, instead of waiting on.
    for (; retries > 0; --retries) {
        QO_ASSIGN_OR_RETURN(const beats::State state, world.beatsState(beatsType));
        if (!state.IsPending()) return convertWinBeatsStateToAPIBeatsState(state);
        logger::Warning("Service [" + beatsType + "] is in pending mode, trying again in " +
                        std::to_string(pendingStateWaitSecondsRound.count()) + " seconds");
        world.clock->sleepFor(pendingStateWaitSecondsRound);
    }
    return servicePendingTimeoutError(beatsType);
}


Result<PutStatusResponse> PutStatus(const ApiWorld& world, int retriesCount) {
    QO_ASSIGN_OR_RETURN(const Report report, gatherReport(world));
    Result<std::string> encoded = encodeJson(report.status);
    if (!encoded) return Error::wrap("Could not encode data to JSON", std::move(encoded).error());

    QO_ASSIGN_OR_RETURN(client::Request request, newRequest(world, "PUT", "/agent/" + pathSegment(report.assignedID) + "/status",
                                                            std::move(encoded).value()));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(world, std::move(request)));
    if (response.statusCode == kStatusOK) {
        logger::Info("Remote api called successfully with return code 200");
        Result<PutStatusResponse> answer = decodeJson<PutStatusResponse>(response.responseBytes);
        if (!answer) return Error::wrap("Could not decode data from response - invalid JSON", std::move(answer).error());
        return answer;
    }

    QO_TRY(resetAssignedID(world, response.statusCode, response.responseBytes));
    if (retriesCount != 0) return PutStatus(world, 0);
    return Error("Remote api repeatedly responding with status [" + std::to_string(response.statusCode) +
                 "], trying again later");
}

}  // namespace qo::api
