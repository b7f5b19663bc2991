#include <chrono>
#include <string>
#include <utility>

#include "api/agent_facts.h"
#include "api/json.h"
#include "api/management_api.h"
#include "api/path_segment.h"
#include "api/remote_call.h"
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

}  // namespace

// One report and the id it is sent under.
struct ManagementApi::Report {
    std::string assignedID;
    PutStatusRequest status;
};

Result<ManagementApi::Report> ManagementApi::gatherReport() {
    QO_ASSIGN_OR_RETURN(AgentFacts facts, gatherAgentFacts(host_, settings_));
    Result<std::string> id = getAssignedID();
    if (!id) return Error::wrap("Could not determine assigned id", std::move(id).error());
    Result<std::vector<std::string>> channels = host_.EnumerateChannels();
    if (!channels) return Error::wrap("Could not determine event log channels", std::move(channels).error());

    PutStatusRequest status{.Hostname = std::move(facts.hostname),
                            .NodeID = std::move(facts.nodeID),
                            .OsType = kOsType,
                            .OsVersion = std::move(facts.osVersion),
                            .Version = std::string(config::AppVersion),
                            .Agents = {},
                            .EventLogChannels = std::move(channels).value()};
    for (const beats::BeatsType& beatsType : beats::AllBeatsTypes) {
        QO_ASSIGN_OR_RETURN(std::string state, getAPIBeatsStateOrTimeout(beatsType, kPendingStateReads));
        QO_ASSIGN_OR_RETURN(std::string version, beats_.GetVersion(beatsType));
        status.Agents[beatsType] = PutStatusRequestAgent{.Version = std::move(version), .State = std::move(state)};
    }
    return Report{.assignedID = std::move(id).value(), .status = std::move(status)};
}

Result<std::string> ManagementApi::getAPIBeatsStateOrTimeout(const beats::BeatsType& beatsType, int retries) {
    // A negative allowance reads nothing, as 0 does, instead of waiting on.
    for (; retries > 0; --retries) {
        QO_ASSIGN_OR_RETURN(const beats::State state, beats_.GetState(beatsType));
        if (!state.IsPending()) return convertWinBeatsStateToAPIBeatsState(state);
        logger::Warning("Service [" + beatsType + "] is in pending mode, trying again in " +
                        std::to_string(pendingStateWaitSecondsRound.count()) + " seconds");
        clock_.sleepFor(pendingStateWaitSecondsRound);
    }
    return servicePendingTimeoutError(beatsType);
}

Result<PutStatusResponse> ManagementApi::PutStatus(int retriesCount) {
    QO_ASSIGN_OR_RETURN(const Report report, gatherReport());
    Result<std::string> encoded = encodeJson(report.status);
    if (!encoded) return Error::wrap("Could not encode data to JSON", std::move(encoded).error());

    QO_ASSIGN_OR_RETURN(client::Request request,
                        newRequest(locator_, "PUT", "/agent/" + pathSegment(report.assignedID) + "/status",
                                   std::move(encoded).value()));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(client_, std::move(request)));
    if (response.statusCode == kStatusOK) {
        logger::Info("Remote api called successfully with return code 200");
        Result<PutStatusResponse> answer = decodeJson<PutStatusResponse>(response.responseBytes);
        if (!answer) return Error::wrap("Could not decode data from response - invalid JSON", std::move(answer).error());
        return answer;
    }

    QO_TRY(resetAssignedID(response.statusCode, response.responseBytes));
    if (retriesCount != 0) return PutStatus(0);
    return Error("Remote api repeatedly responding with status [" + std::to_string(response.statusCode) +
                 "], trying again later");
}

}  // namespace qo::api
