// The limit on a whole request. WinHTTP knows only per-operation time-outs,
// so each blocking operation is given what is left of the request's time.
#pragma once

#include <chrono>

#include "common/clock.h"

namespace qo::client {

// Time-outs for one round of WinHTTP operations, in whole milliseconds of at
// least 1 (WinHTTP reads 0 as "wait forever").
struct OperationTimeouts {
    int resolveMs = 0;
    int connectMs = 0;
    int sendMs = 0;
    int receiveMs = 0;
};

class Deadline {
public:
    Deadline(const Clock& clock, Duration limit) : clock_(clock), end_(clock.now() + limit) {}

    bool expired() const { return clock_.now() >= end_; }
    Duration remaining() const;

    // Connecting and the TLS handshake (which runs inside the send) keep
    // their own 10-second limit, cut short by the request's remaining time.
    OperationTimeouts timeouts() const;

private:
    const Clock& clock_;
    Instant end_;
};

inline constexpr std::chrono::seconds kConnectTimeout{10};
inline constexpr std::chrono::seconds kTlsHandshakeTimeout{10};

}  // namespace qo::client
