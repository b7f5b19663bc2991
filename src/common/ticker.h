// The run loop's periodic timer. The first tick comes one period after
// creation; ticks are counted from creation or the last reset, not from when
// a tick was taken. At most one tick is held: ticks that fall due while one
// is pending are dropped. A reset keeps a pending tick.
//
// A period must be positive and at most kLongestPeriod; any other is refused
// in every build, by creation and by reset alike.
#pragma once

#include <chrono>

#include "common/clock.h"
#include "common/result.h"

namespace qo {

class Ticker {
public:
    // Longer periods would overflow the clock's nanosecond arithmetic.
    static constexpr std::chrono::hours kLongestPeriod{24 * 365 * 100};

    // Compares in the period's own unit, so a period too long for the clock
    // is refused rather than overflowed.
    template <class Rep, class Unit>
    static Result<Ticker> create(Clock& clock, std::chrono::duration<Rep, Unit> period) {
        if (!accepts(period)) return refused(period);
        return Ticker(clock, std::chrono::duration_cast<Duration>(period));
    }

    // Restarts the count: the next tick comes one new period from now. A
    // refused period leaves the ticker as it was.
    template <class Rep, class Unit>
    Outcome reset(std::chrono::duration<Rep, Unit> period) {
        if (!accepts(period)) return refused(period);
        restart(std::chrono::duration_cast<Duration>(period));
        return {};
    }

    // Takes the pending tick, if there is one.
    bool takeTick();

    // When the next tick falls due (now or earlier while one is pending).
    Instant nextDue();

    Duration period() const { return period_; }

private:
    Ticker(Clock& clock, Duration period);

    template <class Rep, class Unit>
    static bool accepts(std::chrono::duration<Rep, Unit> period) {
        return period > period.zero() && period <= kLongestPeriod;
    }

    template <class Rep, class Unit>
    static Error refused(std::chrono::duration<Rep, Unit> period) {
        return refusedSeconds(std::chrono::duration<double>(period).count());
    }
    static Error refusedSeconds(double seconds);

    void restart(Duration period);
    void collectDueTicks();

    Clock& clock_;
    Duration period_;
    Instant origin_;
    long long ticksCounted_ = 0;
    bool pending_ = false;
};

}  // namespace qo
