#include "api/api.h"
#include "beats/beats.h"
#include "handler/status_response.h"
#include "handler/update.h"
#include "service/agent_cycle.h"
#include "services/self_update.h"

namespace qo::service {

AgentWorld processAgentWorld() {
    return AgentWorld{
        .putStatus = api::PutStatus,
        .handlePutStatusResponse =
            [](const api::PutStatusResponse& response, Ticker& ticker, ErrorQueue& errorHandler) {
                return handler::HandlePutStatusResponse(handler::processHandlerWorld(), response, ticker,
                                                        errorHandler);
            },
        .updateUpdaterBinary = [] { return services::UpdateUpdaterBinary(services::processSelfUpdateWorld()); },
        .cleanupUpdateFiles = [] { return services::CleanupUpdateFiles(services::processSelfUpdateWorld()); },
        .stop = beats::Stop,
        .updateFilesLock = &services::updateFilesLock(),
        .updaterAtWork = [] { return handler::updaterAtWork(handler::processUpdateWorld()); },
        .clock = &systemClock(),
    };
}

}  // namespace qo::service
