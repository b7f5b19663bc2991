// The handling of the server's answer to a status report, as the agent's
// cycle reaches it.
#pragma once

#include "api/api.h"
#include "common/error.h"
#include "common/error_sink.h"
#include "common/ticker.h"

namespace qo::handler {

using ErrorQueue = ErrorSink;

struct PutStatusDetails {
    // A beats agent's state differs from the one the report showed.
    bool BeatsStateChanged = false;
};

class AnswerHandling {
public:
    virtual ~AnswerHandling() = default;

    // Every error goes to `errorHandler`; none ends the handling.
    virtual PutStatusDetails HandlePutStatusResponse(const api::PutStatusResponse& response, Ticker& ticker,
                                                     ErrorQueue& errorHandler) = 0;
};

}  // namespace qo::handler
