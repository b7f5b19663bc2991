/*
 * Binds the management server, the answer handler, the update files, the beats controller and the
 * update coordination into one AgentWorld of callbacks, which pass each call on and return its
 * result unchanged.
 */
#include "api/api.h"
#include "app/agent_cycle.h"
#include "beats/beats.h"
#include "handler/status_response.h"
#include "update/self_update.h"

namespace qo::app {

AgentWorld processAgentWorld(api::ManagementServer& server, handler::StatusResponseHandler& answers,
                             update::UpdateCoordination& coordination, update::UpdateFiles& files,
                             beats::BeatsController& beats) {
    // The callbacks and the lock pointer refer to the arguments and copy none of them, so all five
    // objects must outlive the returned world.
    return AgentWorld{
        .putStatus = [&server](int retriesCount) { return server.PutStatus(retriesCount); },
        .handlePutStatusResponse =
            [&answers](const api::PutStatusResponse& response, Ticker& ticker, ErrorQueue& errorHandler) {
                return answers.HandlePutStatusResponse(response, ticker, errorHandler);
            },
        .updateUpdaterBinary = [&files] { return files.UpdateUpdaterBinary(); },
        .cleanupUpdateFiles = [&files] { return files.CleanupUpdateFiles(); },
        .stop = [&beats](const beats::BeatsType& type) { return beats.Stop(type); },
        .updateFilesLock = &coordination.filesLock(),
        .updaterAtWork = [&coordination] { return coordination.updaterAtWork(); },
        .clock = &systemClock(),
    };
}

}  // namespace qo::app
