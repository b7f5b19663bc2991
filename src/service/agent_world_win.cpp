#include "api/api.h"
#include "beats/beats_control.h"
#include "client/client.h"
#include "handler/status_response.h"
#include "handler/update.h"
#include "service/agent_cycle.h"
#include "update/self_update.h"

namespace qo::service {

AgentWorld processAgentWorld(api::ManagementServer& server, const client::Client& client) {
    return AgentWorld{
        .putStatus = [&server](int retriesCount) { return server.PutStatus(retriesCount); },
        .handlePutStatusResponse =
            [&server, &client](const api::PutStatusResponse& response, Ticker& ticker, ErrorQueue& errorHandler) {
                return handler::HandlePutStatusResponse(handler::processHandlerWorld(server, client), response, ticker,
                                                        errorHandler);
            },
        .updateUpdaterBinary = [] { return update::UpdateUpdaterBinary(update::processSelfUpdateWorld()); },
        .cleanupUpdateFiles = [] { return update::CleanupUpdateFiles(update::processSelfUpdateWorld()); },
        .stop = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Stop(type); },
        .updateFilesLock = &update::updateFilesLock(),
        .updaterAtWork = [&client] { return handler::updaterAtWork(handler::processUpdateWorld(client)); },
        .clock = &systemClock(),
    };
}

}  // namespace qo::service
