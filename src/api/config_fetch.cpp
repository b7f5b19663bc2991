/*
 * Fetches one beats agent's configuration: the assigned id and the beats type form the request
 * path, and the answer's status decides between the decoded text, a missing configuration and a
 * failed call.
 */
#include <string>
#include <utility>

#include "api/errors.h"
#include "api/json.h"
#include "api/management_api.h"
#include "api/path_segment.h"
#include "api/remote_call.h"

namespace qo::api {

Result<std::string> ManagementApi::GetAgentConfig(const beats::BeatsType& beatsType) {
    QO_ASSIGN_OR_WRAP(std::string assignedID, getAssignedID(), "Could not determine assigned id");
    QO_ASSIGN_OR_RETURN(
        client::Request request,
        newRequest(locator_, "GET", "/agent/" + pathSegment(assignedID) + "/config/" + pathSegment(beatsType), ""));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(client_, std::move(request)));

    if (response.statusCode == kStatusNotFound) {
        // This runs before the missing-configuration error is built: if it fails, its own error is
        // returned instead, and callers testing for BeatsConfigDoesNotExistError do not see that
        // kind.
        QO_TRY(resetAssignedID(response.statusCode, response.responseBytes));
        return beatsConfigDoesNotExistError(beatsType);
    }
    if (response.statusCode != kStatusOK) return remoteCallFailed(response.statusCode);
    QO_ASSIGN_OR_WRAP(GetAgentConfigResponse answer, decodeJson<GetAgentConfigResponse>(response.responseBytes),
                      "Could not decode data from response - invalid JSON");
    return std::move(answer.Config);
}

}  // namespace qo::api
