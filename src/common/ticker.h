// The run loop's periodic timer. The first tick comes one period after
// creation; ticks are counted from creation or the last reset, not from when
// a tick was taken. At most one tick is held: ticks that fall due while one
// is pending are dropped. A reset keeps a pending tick.
#pragma once

#include "common/clock.h"

namespace qo {

class Ticker {
public:
    // `period` must be positive.
    Ticker(Clock& clock, Duration period);

    // Restarts the count: the next tick comes one new period from now.
    void reset(Duration period);

    // Takes the pending tick, if there is one.
    bool takeTick();

    // When the next tick falls due (now or earlier while one is pending).
    Instant nextDue();

    Duration period() const { return period_; }

private:
    void collectDueTicks();

    Clock& clock_;
    Duration period_;
    Instant origin_;
    long long ticksCounted_ = 0;
    bool pending_ = false;
};

}  // namespace qo
