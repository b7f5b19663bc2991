/*
 * Binds the agent cycle's actions to the objects that carry them out, as a table of callbacks and
 * pointers that the cycle can call without knowing those objects.
 */
#include "api/api.h"
#include "beats/beats_control.h"
#include "handler/status_response.h"
#include "service/agent_cycle.h"
#include "update/self_update.h"

namespace qo::service {

// The callbacks hold references and the lock is passed by address, so all four arguments must
// outlive the returned value and its copies. `stop` captures nothing, because it asks for the
// beats control at each call.
AgentWorld processAgentWorld(api::ManagementServer& server, handler::StatusResponseHandler& answers,
                             update::UpdateCoordination& coordination, update::UpdateFiles& files) {
    return AgentWorld{
        .putStatus = [&server](int retriesCount) { return server.PutStatus(retriesCount); },
        .handlePutStatusResponse =
            [&answers](const api::PutStatusResponse& response, Ticker& ticker, ErrorQueue& errorHandler) {
                return answers.HandlePutStatusResponse(response, ticker, errorHandler);
            },
        .updateUpdaterBinary = [&files] { return files.UpdateUpdaterBinary(); },
        .cleanupUpdateFiles = [&files] { return files.CleanupUpdateFiles(); },
        .stop = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Stop(type); },
        .updateFilesLock = &coordination.filesLock(),
        .updaterAtWork = [&coordination] { return coordination.updaterAtWork(); },
        .clock = &systemClock(),
    };
}

}  // namespace qo::service
