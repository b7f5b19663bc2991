#include "service/request_gate.h"

#include <thread>

namespace qo::service {

bool RequestGate::deliver(const ChangeRequest& request) {
    ++deliveriesUnderWay_;
    const bool open = !closed_;
    if (open) queue_.send(request);
    --deliveriesUnderWay_;
    return open;
}

void RequestGate::close() {
    closed_ = true;
    // A delivery that found the gate open before it closed is taken here;
    // one that starts later sees it closed (both counters are sequentially
    // consistent).
    while (deliveriesUnderWay_ > 0) {
        if (!queue_.tryReceive()) std::this_thread::yield();
    }
}

}  // namespace qo::service
