/*
 * Gathers a status report, sends it under the assigned id and returns the server's decoded answer.
 * PutStatus starts with gatherReport, which may register the agent and may wait for beats agents
 * to leave their pending state. After a status other than 200, resetAssignedID gets the chance to
 * replace the id, and PutStatus may then run once more from the start, with facts, states and id
 * gathered anew.
 */
#include <chrono>
#include <string>
#include <utility>

#include "api/agent_facts.h"
#include "api/errors.h"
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
// Each pending read is followed by a 5 s wait, the last one included, so an agent that stays
// pending holds the report up for about 50 s before it fails.
constexpr int kPendingStateReads = 10;

Result<std::string> convertWinBeatsStateToAPIBeatsState(const beats::State& state) {
    switch (state.NativeState) {
        case servicecontrol::kStopped: return std::string("stopped");
        case servicecontrol::kRunning: return std::string("running");
        case servicecontrol::kPaused: return std::string("paused");
        // The caller has already held back pending states, so this answers a state that
        // IsPending() denies and that has no word above.
        default: return beatServiceIsPendingError();
    }
}

}  // namespace

// One report and the id it is sent under.
struct ManagementApi::Report {
    // Kept beside the status because it goes into the request path, not into the body.
    std::string assignedID;
    PutStatusRequest status;
};

Result<ManagementApi::Report> ManagementApi::gatherReport() {
    QO_ASSIGN_OR_RETURN(AgentFacts facts, gatherAgentFacts(host_, settings_));
    // This may send a registration of its own; coming after the facts, it is not reached when
    // those cannot be gathered.
    QO_ASSIGN_OR_WRAP(std::string id, getAssignedID(), "Could not determine assigned id");
    QO_ASSIGN_OR_WRAP(std::vector<std::string> channels, host_.EnumerateChannels(),
                      "Could not determine event log channels");

    PutStatusRequest status{.Hostname = std::move(facts.hostname),
                            .NodeID = std::move(facts.nodeID),
                            .OsType = kOsType,
                            .OsVersion = std::move(facts.osVersion),
                            .Version = std::string(config::AppVersion),
                            .Agents = {},
                            .EventLogChannels = std::move(channels)};
    // There is no partial report: one agent whose state or version cannot be had, or that stays
    // pending, fails the whole of it.
    for (const beats::BeatsType& beatsType : beats::AllBeatsTypes) {
        QO_ASSIGN_OR_RETURN(std::string state, getAPIBeatsStateOrTimeout(beatsType, kPendingStateReads));
        QO_ASSIGN_OR_RETURN(std::string version, beats_.GetVersion(beatsType));
        status.Agents[beatsType] = PutStatusRequestAgent{.Version = std::move(version), .State = std::move(state)};
    }
    return Report{.assignedID = std::move(id), .status = std::move(status)};
}

Result<std::string> ManagementApi::getAPIBeatsStateOrTimeout(const beats::BeatsType& beatsType, int retries) {
    // A negative allowance reads nothing, as 0 does, instead of waiting on.
    for (; retries > 0; --retries) {
        // A failed read ends the loop at once; just a pending state uses up the allowance. With 3
        // retries, two pending reads and then a running one give "running" after 10 s.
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
    QO_ASSIGN_OR_WRAP(std::string encoded, encodeJson(report.status), "Could not encode data to JSON");

    // Registration checks the id for length and control characters, not for "/" or "?", so it is
    // encoded here to stay one segment of the path.
    QO_ASSIGN_OR_RETURN(client::Request request,
                        newRequest(locator_, "PUT", "/agent/" + pathSegment(report.assignedID) + "/status",
                                   std::move(encoded)));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(client_, std::move(request)));
    if (response.statusCode == kStatusOK) {
        logger::Info("Remote api called successfully with return code 200");
        // An answer of 200 that cannot be decoded is returned as an error without another attempt.
        QO_ASSIGN_OR_WRAP(PutStatusResponse answer, decodeJson<PutStatusResponse>(response.responseBytes),
                          "Could not decode data from response - invalid JSON");
        return answer;
    }

    // Done even when no retry is left, so that a later report can go out under a new id. If
    // registering fails, that error is returned in place of the status.
    QO_TRY(resetAssignedID(response.statusCode, response.responseBytes));
    // The nested call gets 0, so at most two reports are sent, however large the count.
    if (retriesCount != 0) return PutStatus(0);
    return Error("Remote api repeatedly responding with status [" + std::to_string(response.statusCode) +
                 "], trying again later");
}

}  // namespace qo::api
