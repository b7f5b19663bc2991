/*
 * Works out how long one request may still wait and which limit ended it. Entering a new stage
 * restarts the stage's time, while the request's deadline stays as set at construction. wakeAt
 * gives the moment to look again, and passedLimit then gives the error, if there is one.
 */
#include "client/request_timer.h"

#include <algorithm>
#include <string>

#include "client/errors.h"

namespace qo::client {
namespace {

constexpr std::chrono::seconds kBackstopMargin{1};

int toMilliseconds(Duration duration) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    return static_cast<int>(std::clamp<decltype(ms)>(ms, 1, 0x7fffffff));
}

// "120 s", or "1500 ms" for a limit of no whole number of seconds.
std::string durationText(Duration duration) {
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

Error tookTooLong(const std::string& what, Duration limit) {
    return Error::of(TimeLimitError(), what + " took longer than " + durationText(limit));
}

}  // namespace

// The deadline counts from `limits.started`, so time spent before this point is charged to the
// request, while the connecting stage starts only now.
RequestTimer::RequestTimer(const Clock& clock, const RequestLimits& limits)
    : clock_(clock), limits_(limits), deadline_(limits.started + limits.request), stageStarted_(clock.now()) {}

void RequestTimer::enter(RequestStage stage) {
    // Reporting the same stage again must not give it a fresh limit.
    if (stage == stage_) return;
    stage_ = stage;
    stageStarted_ = clock_.now();
}

std::optional<Instant> RequestTimer::stageEnd() const {
    switch (stage_) {
    case RequestStage::connecting:
        return stageStarted_ + limits_.connect;
    case RequestStage::handshaking:
        return stageStarted_ + limits_.tlsHandshake;
    case RequestStage::exchanging:
        break;
    }
    return std::nullopt;
}

Instant RequestTimer::wakeAt() const {
    const auto end = stageEnd();
    return end ? std::min(*end, deadline_) : deadline_;
}

std::optional<Error> RequestTimer::passedLimit() const {
    const Instant now = clock_.now();
    // A stage is blamed only when its limit ends before the deadline. With 4 s left and 10 s to
    // connect, the error names the whole request.
    if (const auto end = stageEnd(); end && *end < deadline_ && now >= *end) {
        return stage_ == RequestStage::connecting ? tookTooLong("connecting", limits_.connect)
                                                  : tookTooLong("the TLS handshake", limits_.tlsHandshake);
    }
    if (now >= deadline_) return tookTooLong("the request", limits_.request);
    return std::nullopt;
}

OperationTimeouts RequestTimer::backstops() const {
    const Duration left = std::max(deadline_ - clock_.now(), Duration::zero());
    // With 4 s left and a connect limit of 10 s, this gives 5000 ms.
    const Duration connecting = std::min<Duration>(limits_.connect, left) + kBackstopMargin;
    return OperationTimeouts{
        .resolveMs = toMilliseconds(connecting),
        .connectMs = toMilliseconds(connecting),
        .sendMs = toMilliseconds(left + kBackstopMargin),
        .receiveMs = toMilliseconds(left + kBackstopMargin),
    };
}

}  // namespace qo::client
