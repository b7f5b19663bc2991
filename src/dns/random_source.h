// The random numbers behind the weighted SRV choices, injectable so that tests
// can fix the draws.
#pragma once

#include <cstdint>
#include <memory>

namespace qo::dns {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A whole number drawn uniformly from 0 to maxInclusive, both ends included.
    virtual std::uint64_t uniform(std::uint64_t maxInclusive) = 0;
};

// A generator seeded differently at each start; safe to share between tasks.
std::shared_ptr<RandomSource> seededRandomSource();

}  // namespace qo::dns
