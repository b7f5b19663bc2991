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
        cv.wait_until(lock, deadline);
    }
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace qo
