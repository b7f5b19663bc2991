// A clock the test drives. sleepFor() returns at once and moves the clock on
// by the slept time, so polling loops run their whole course instantly;
// advance() moves it from the test and wakes every wait whose deadline it
// passes. awaitWaiting() tells the test when its tasks have come to rest.
// Its calendar time moves on with it; setWallTime() makes it jump.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "common/clock.h"

namespace qo::testing {

class FakeClock final : public Clock, public WallClock {
public:
    WallTime wallNow() const override {
        std::lock_guard lock(mutex_);
        return wallNow_;
    }

    void setWallTime(WallTime time) {
        std::lock_guard lock(mutex_);
        wallNow_ = time;
    }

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
        const auto waiter = std::make_shared<Waiter>(Waiter{&cv, lock.mutex(), deadline});
        {
            std::lock_guard clockLock(mutex_);
            if (now_ >= deadline) return;
            waiters_.push_back(waiter);
            changed_.notify_all();
        }
        // The caller's mutex is held from the registration until the wait
        // has begun, and advance() takes it before notifying: no wake is lost.
        cv.wait(lock);
        // advance() may be about to notify this wait; the caller's cv and
        // mutex must outlive that, so let it finish first.
        lock.unlock();
        {
            std::unique_lock clockLock(mutex_);
            std::erase(waiters_, waiter);
            changed_.notify_all();
            changed_.wait(clockLock, [&] { return waiter->beingWoken == 0; });
        }
        lock.lock();
    }

    void advance(Duration duration) {
        std::vector<std::shared_ptr<Waiter>> due;
        {
            std::lock_guard clockLock(mutex_);
            now_ += duration;
            wallNow_ += std::chrono::duration_cast<WallTime::duration>(duration);
            for (const auto& waiter : waiters_) {
                if (waiter->deadline > now_) continue;
                ++waiter->beingWoken;
                due.push_back(waiter);
            }
            changed_.notify_all();
        }
        for (const auto& waiter : due) {
            std::lock_guard callerLock(*waiter->mutex);
            waiter->cv->notify_all();
        }
        {
            std::lock_guard clockLock(mutex_);
            for (const auto& waiter : due) --waiter->beingWoken;
        }
        changed_.notify_all();
    }

    std::vector<Duration> sleeps() const {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // Blocks until at least `count` tasks wait on this clock for something
    // still ahead (a notification, or a deadline the clock has not reached):
    // the test's tasks have come to rest. The real-time bound only turns a
    // task that never comes to rest into a failure instead of a hang.
    [[nodiscard]] bool awaitWaiting(std::size_t count) {
        std::unique_lock clockLock(mutex_);
        return changed_.wait_for(clockLock, std::chrono::seconds(10), [&] {
            const auto resting = std::count_if(waiters_.begin(), waiters_.end(),
                                               [&](const auto& waiter) { return waiter->deadline > now_; });
            return static_cast<std::size_t>(resting) >= count;
        });
    }

private:
    struct Waiter {
        std::condition_variable* cv;
        std::mutex* mutex;
        Instant deadline;
        int beingWoken = 0;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Instant now_ = Instant{} + std::chrono::hours(1);
    // 2026-12-16 10:00:00 UTC.
    WallTime wallNow_ = WallTime{} + std::chrono::seconds(1797415200);
    std::vector<std::shared_ptr<Waiter>> waiters_;
    std::vector<Duration> sleeps_;
};

}  // namespace qo::testing
