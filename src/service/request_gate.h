// Hands control requests from the service host to the run loop. A delivery
// waits until the run loop takes it; once the run loop has ended, the gate
// is closed and deliveries are dropped rather than left waiting for ever,
// which would keep the service dispatcher from ever returning.
#pragma once

#include <atomic>

#include "service/orchestrator_service.h"

namespace qo::service {

class RequestGate {
public:
    explicit RequestGate(ChangeQueue& queue) : queue_(queue) {}

    // False when the gate was already closed. A request still waiting when
    // the gate closes is taken by close() and dropped.
    bool deliver(const ChangeRequest& request);

    // Called once the run loop has ended; releases deliveries under way.
    void close();

private:
    ChangeQueue& queue_;
    std::atomic<bool> closed_ = false;
    std::atomic<int> deliveriesUnderWay_ = 0;
};

}  // namespace qo::service
