/*
 * Counts whole periods since the last start, so a late caller causes no drift; the count is
 * brought up to date on each query and before a restart.
 */
#include "common/ticker.h"

#include <cstdio>
#include <string>

namespace qo {

Error Ticker::refusedSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return Error("ticker period of " + std::string(text) + " s is not in (0, 100 years]");
}

Ticker::Ticker(Clock& clock, Duration period) : clock_(clock), period_(period), origin_(clock.now()) {}

void Ticker::restart(Duration period) {
    // Collected under the old period, or a tick already due would be lost.
    collectDueTicks();
    period_ = period;
    origin_ = clock_.now();
    ticksCounted_ = 0;
}

bool Ticker::takeTick() {
    collectDueTicks();
    const bool had = pending_;
    pending_ = false;
    return had;
}

Instant Ticker::nextDue() {
    collectDueTicks();
    if (pending_) return clock_.now();
    return origin_ + period_ * (ticksCounted_ + 1);
}

void Ticker::collectDueTicks() {
    const long long due = (clock_.now() - origin_) / period_;
    // With a 10 s period and 35 s elapsed, due is 3: one tick becomes pending and the next falls
    // at 40 s.
    if (due > ticksCounted_) {
        pending_ = true;
        ticksCounted_ = due;
    }
}

}  // namespace qo
