// The seam through which every wait of the system goes, so that tests run
// protocol waits (polls, deadlines, tickers) on a clock they drive, and see
// when every task has come to rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qo {

using Duration = std::chrono::steady_clock::duration;
using Instant = std::chrono::steady_clock::time_point;

// The deadline of a wait that ends only when it is notified.
inline constexpr Instant kNoDeadline = Instant::max();

class Clock {
public:
    virtual ~Clock() = default;

    virtual Instant now() const = 0;
    virtual void sleepFor(Duration duration) = 0;

    // Blocks on `cv` (whose mutex `lock` holds) until it is notified or the
    // clock reaches `deadline`. May return early: callers re-check.
    virtual void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           Instant deadline) = 0;
};

// The real monotonic clock; never destroyed, so tasks still running while
// the process ends can use it.
Clock& systemClock();

using WallTime = std::chrono::system_clock::time_point;

// The calendar time (UTC), for a moment that must keep its meaning across
// restarts. Unlike Clock's, it may jump, backwards too.
class WallClock {
public:
    virtual ~WallClock() = default;

    virtual WallTime wallNow() const = 0;
};

// The system's calendar time; never destroyed.
WallClock& systemWallClock();

}  // namespace qo
