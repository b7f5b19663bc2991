// A clock the test drives. sleepFor() returns at once and moves the clock on
// by the slept time, so polling loops run their whole course instantly;
// advance() moves it from the test.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace qo::testing {

class FakeClock final : public Clock {
public:
    Instant now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    void sleepFor(Duration duration) override {
        {
            std::lock_guard lock(mutex_);
            sleeps_.push_back(duration);
        }
        advance(duration);
    }

    void waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   Instant deadline) override {
        if (now() >= deadline) return;
        // The fake time moves from another thread without holding the
        // caller's mutex, so a notification could fall between the caller's
        // check and its wait: a short real wait bounds that gap.
        cv.wait_for(lock, std::chrono::milliseconds(1));
    }

    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }

    std::vector<Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    mutable std::mutex mutex_;
    Instant now_ = Instant{} + std::chrono::hours(1);
    std::vector<Duration> sleeps_;
};

}  // namespace qo::testing
