/*
 * Implements both clocks over std::chrono: sleeps and waits run on the steady clock, calendar time
 * comes from the system clock. Callers reach them only through the two accessors at the end.
 */
#include "common/clock.h"

#include <thread>

namespace qo {
namespace {

class SystemClock final : public Clock {
public:
    Instant now() const override { return std::chrono::steady_clock::now(); }

    void sleepFor(Duration duration) override { std::this_thread::sleep_for(duration); }

    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   Instant deadline) override {
        // wait_until may convert the deadline to another clock, which overflows
        // at the largest instant.
        if (deadline == kNoDeadline) {
            cv.wait(lock);
        } else {
            cv.wait_until(lock, deadline);
        }
    }
};

class SystemWallClock final : public WallClock {
public:
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

WallClock& systemWallClock() {
    // The static is a reference to a heap object, so exit runs no destructor for it. Its
    // initialisation happens once, even when threads race here.
    static SystemWallClock& clock = *new SystemWallClock;
    return clock;
}

Clock& systemClock() {
    static SystemClock& clock = *new SystemClock;
    return clock;
}

}  // namespace qo
