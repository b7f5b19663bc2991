// The update the server offers in its answer to a status report, as the
// answer's handling hands it on.
#pragma once

#include "api/api.h"
#include "common/error_sink.h"

namespace qo::update {

class UpdateOffer {
public:
    virtual ~UpdateOffer() = default;

    // Every failure goes to `errorHandler`.
    virtual void handleUpdateURLResponse(const api::PutStatusResponse& response, ErrorSink& errorHandler) = 0;
};

}  // namespace qo::update
