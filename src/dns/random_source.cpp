/*
 * Supplies uniform random numbers from a 64-bit Mersenne Twister behind a mutex, seeded from the
 * clock and the random device.
 */
#include "dns/random_source.h"

#include <chrono>
#include <mutex>
#include <random>

namespace qo::dns {
namespace {

class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(std::uint64_t seed) : engine_(seed) {}

    std::uint64_t uniform(std::uint64_t maxInclusive) override {
        // Each draw changes the engine's state, so callers sharing the source must take turns.
        std::lock_guard lock(mutex_);
        return std::uniform_int_distribution<std::uint64_t>(0, maxInclusive)(engine_);
    }

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

}  // namespace

std::shared_ptr<RandomSource> seededRandomSource() {
    // The clock alone repeats between two starts within its resolution.
    const auto now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::random_device device;
    // The device's 32 bits are mixed into the upper half of the seed, where the clock value
    // changes slowest.
    return std::make_shared<SeededRandomSource>(now ^ (static_cast<std::uint64_t>(device()) << 32));
}

}  // namespace qo::dns
