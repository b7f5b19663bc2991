#include "api/management_api.h"
#include "beats/beats_control.h"
#include "handler/status_response.h"
#include "handler/update.h"
#include "service/agent_cycle.h"
#include "update/self_update.h"

namespace qo::service {

AgentWorld processAgentWorld() {
    return AgentWorld{
        .putStatus = [](int retriesCount) { return api::processManagementServer().PutStatus(retriesCount); },
        .handlePutStatusResponse =
            [](const api::PutStatusResponse& response, Ticker& ticker, ErrorQueue& errorHandler) {
                return handler::HandlePutStatusResponse(handler::processHandlerWorld(), response, ticker,
                                                        errorHandler);
            },
        .updateUpdaterBinary = [] { return update::UpdateUpdaterBinary(update::processSelfUpdateWorld()); },
        .cleanupUpdateFiles = [] { return update::CleanupUpdateFiles(update::processSelfUpdateWorld()); },
        .stop = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Stop(type); },
        .updateFilesLock = &update::updateFilesLock(),
        .updaterAtWork = [] { return handler::updaterAtWork(handler::processUpdateWorld()); },
        .clock = &systemClock(),
    };
}

}  // namespace qo::service
