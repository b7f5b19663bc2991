// The host provider's world in a few lines the test fills in: its settings,
// the network, a fake clock, scripted draws; messages go to a captured log.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dns/host_provider.h"
#include "support/fake_clock.h"
#include "support/fake_discovery_settings.h"
#include "support/fake_dns_network.h"
#include "support/fake_event_log.h"

namespace qo::dns::testing {

// The event log entries written while `log` was in place, as
// "report <type> <message>".
inline std::vector<std::string> entries(const qo::testing::CapturedLog& log) {
    std::vector<std::string> out;
    for (const std::string& record : log.journal.records()) {
        if (record.rfind("report ", 0) == 0) out.push_back(record);
    }
    return out;
}

// Draws given by the test, in order; 0 once they run out. Records each bound.
struct ScriptedRandom final : RandomSource {
    std::uint64_t uniform(std::uint64_t maxInclusive) override {
        bounds.push_back(maxInclusive);
        if (draws.empty()) return 0;
        const std::uint64_t draw = draws.front();
        draws.pop_front();
        return draw;
    }
    std::deque<std::uint64_t> draws;
    std::vector<std::uint64_t> bounds;
};

using SettingRead = qo::testing::FakeDiscoverySettings::SettingRead;

struct FakeNetwork : qo::testing::FakeDnsNetwork, qo::testing::FakeDiscoverySettings {
    qo::testing::FakeClock clock;
    qo::testing::CapturedLog log{"debug"};
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();

    std::vector<std::string> entries() const { return testing::entries(log); }

    std::unique_ptr<HostProvider> build() { return buildHostProvider(*this, *this, clock, random); }
};

inline SRV record(std::string target, std::uint16_t priority, std::uint16_t weight, std::uint32_t ttl = 300) {
    return SRV{.Target = std::move(target), .Port = 8443, .Priority = priority, .Weight = weight, .TTL = ttl};
}

}  // namespace qo::dns::testing
