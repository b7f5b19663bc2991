#include <string>
#include <utility>

#include "api/json.h"
#include "api/management_api.h"
#include "api/path_segment.h"
#include "api/remote_call.h"

namespace qo::api {

Result<std::string> ManagementApi::GetAgentConfig(const beats::BeatsType& beatsType) {
    Result<std::string> assignedID = getAssignedID();
    if (!assignedID) return Error::wrap("Could not determine assigned id", std::move(assignedID).error());
    QO_ASSIGN_OR_RETURN(
        client::Request request,
        newRequest(locator_, "GET", "/agent/" + pathSegment(*assignedID) + "/config/" + pathSegment(beatsType), ""));
    QO_ASSIGN_OR_RETURN(const client::Response response, perform(client_, std::move(request)));

    if (response.statusCode == kStatusNotFound) {
        QO_TRY(resetAssignedID(response.statusCode, response.responseBytes));
        return beatsConfigDoesNotExistError(beatsType);
    }
    if (response.statusCode != kStatusOK) return remoteCallFailed(response.statusCode);
    Result<GetAgentConfigResponse> answer = decodeJson<GetAgentConfigResponse>(response.responseBytes);
    if (!answer) return Error::wrap("Could not decode data from response - invalid JSON", std::move(answer).error());
    return std::move(answer->Config);
}

}  // namespace qo::api
