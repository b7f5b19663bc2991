// The limits of one request while it runs: the whole request's deadline, and
// the connect and TLS handshake limits that start over with each connection
// the request makes. The transport reports the stage the request reached and
// asks how long it may still wait.
#pragma once

#include <optional>

#include "client/transport.h"
#include "common/clock.h"
#include "common/error.h"

namespace qo::client {

enum class RequestStage { connecting, handshaking, exchanging };

// WinHTTP's own time-outs, in whole milliseconds of at least 1 (WinHTTP reads
// 0 as "wait forever").
struct OperationTimeouts {
    int resolveMs = 0;
    int connectMs = 0;
    int sendMs = 0;
    int receiveMs = 0;
};

class RequestTimer {
public:
    // The request starts connecting now.
    RequestTimer(const Clock& clock, const RequestLimits& limits);

    // The request reached `stage` now; the stage it is in already goes on.
    void enter(RequestStage stage);

    // The latest moment to look again at the request.
    Instant wakeAt() const;

    // The error of the first limit that has passed, if one has.
    std::optional<Error> passedLimit() const;

    // Time-outs for WinHTTP that never end an operation before this timer
    // does: they only bound what an abandoned operation still holds.
    OperationTimeouts backstops() const;

private:
    // The end of the current stage's own limit, if it has one.
    std::optional<Instant> stageEnd() const;

    const Clock& clock_;
    RequestLimits limits_;
    Instant deadline_;
    RequestStage stage_ = RequestStage::connecting;
    Instant stageStarted_;
};

}  // namespace qo::client
