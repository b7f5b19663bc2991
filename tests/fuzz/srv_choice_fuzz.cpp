// The SRV discovery over any records a DNS answer can hold: the order by
// priority and weight, the health filter and the rotating choice. The
// input also draws the random numbers and says which targets are healthy.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "dns/discovery.h"
#include "fuzz/fuzz_check.h"

namespace {

using qo::fuzz::check;

// Builds up to 64 records from the input, feeds them to a Discovery through two callbacks and
// compares its choices with a model kept beside it: the targets that must fail their health check,
// and the priority of those that may be chosen. The random source draws from the same provider as
// the records, so one input replays the whole run, choices included.
class InputRandom final : public qo::dns::RandomSource {
public:
    explicit InputRandom(FuzzedDataProvider& input) : input_(input) {}
    std::uint64_t uniform(std::uint64_t maxInclusive) override {
        // Both ends are included. Once the input is used up the provider returns the lower end, so
        // late draws are 0.
        return input_.ConsumeIntegralInRange<std::uint64_t>(0, maxInclusive);
    }

private:
    FuzzedDataProvider& input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<qo::dns::SRV> records(input.ConsumeIntegralInRange<std::size_t>(0, 64));
    std::set<std::string> unhealthy;
    std::map<std::string, std::uint16_t> priorityOf;  // of the records that serve and pass
    for (std::size_t i = 0; i < records.size(); ++i) {
        qo::dns::SRV& record = records[i];
        // Half of the range gives a usable name. The index keeps those names distinct (record 3 is
        // "s3.example.test."), so the set and the map below count one entry per record.
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0: record.Target = ""; break;
            case 1: record.Target = "."; break;
            default: record.Target = "s" + std::to_string(i) + ".example.test."; break;
        }
        record.Port = input.ConsumeIntegral<std::uint16_t>();
        record.Priority = input.ConsumeIntegral<std::uint16_t>();
        record.Weight = input.ConsumeIntegral<std::uint16_t>();
        record.TTL = input.ConsumeIntegral<std::uint32_t>();
        // Leaves out the empty target and ".", which in an SRV record says that the service is not
        // offered.
        const bool serves = record.Target.size() > 1;
        if (serves && input.ConsumeBool()) {
            unhealthy.insert(record.Target);
        } else if (serves) {
            priorityOf[record.Target] = record.Priority;
        }
    }

    qo::dns::Discovery discovery(
        "quorvane", "tcp", "example.test",
        [&](const std::string&, const std::string&, const std::string&) -> qo::Result<std::vector<qo::dns::SRV>> {
            return records;
        },
        [&](const std::string& target, std::uint16_t, const std::string&) -> qo::Outcome {
            check(target.size() > 1, "only records that offer the service are checked");
            // Fails exactly the targets drawn as unhealthy, which is what the error count after
            // the refresh relies on.
            if (unhealthy.count(target) != 0) return qo::Error("unreachable " + target);
            return {};
        },
        std::make_shared<InputRandom>(input));
    check(discovery.refresh().ok(), "a retrieved answer refreshes");
    check(discovery.takeErrors().size() == unhealthy.size(), "every failed health check is kept");

    // Each round of choices hands out every healthy target once, lowest
    // priority first.
    for (int round = 0; round < 2; ++round) {
        // Starts afresh each round, as does lastPriority: with priorities 10, 10 and 20, a round
        // gives the two 10s in either order, then 20, and the next round must begin at 10 again.
        std::set<std::string> chosen;
        std::uint16_t lastPriority = 0;
        for (std::size_t i = 0; i < priorityOf.size(); ++i) {
            const auto target = discovery.choose();
            check(target.has_value(), "a target is chosen while healthy ones are held");
            const auto found = priorityOf.find(*target);
            check(found != priorityOf.end(), "only healthy targets that offer the service are chosen");
            check(chosen.insert(*target).second, "no target is chosen twice in one round");
            check(found->second >= lastPriority, "a round goes from the lowest priority up");
            lastPriority = found->second;
        }
    }
    // With no healthy target the loops above made no choice at all, so this is the one call to
    // choose in that case.
    if (priorityOf.empty()) check(!discovery.choose().has_value(), "nothing is chosen when no target is healthy");
    return 0;
}
