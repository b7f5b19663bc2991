/*
 * Turns the time left until a fixed end into WinHTTP time-outs, all four worked out from a single
 * reading of the clock.
 */
#include "client/deadline.h"

#include <algorithm>

namespace qo::client {
namespace {

int toMilliseconds(Duration duration) {
    // Rounding up and the floor of 1 make 0.2 ms and no time left both come out as 1.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 1, 0x7fffffff));
}

}  // namespace

Duration Deadline::remaining() const { return std::max(end_ - clock_.now(), Duration::zero()); }

OperationTimeouts Deadline::timeouts() const {
    const Duration left = remaining();
    return OperationTimeouts{
        .resolveMs = toMilliseconds(std::min<Duration>(kConnectTimeout, left)),
        .connectMs = toMilliseconds(std::min<Duration>(kConnectTimeout, left)),
        .sendMs = toMilliseconds(std::min<Duration>(kTlsHandshakeTimeout, left)),
        .receiveMs = toMilliseconds(left),
    };
}

}  // namespace qo::client
