// Fakes for the host provider's world: settings, SRV answers, connections and
// draws, each a few lines the test fills in; messages go to a captured log.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dns/host_provider.h"
#include "registry/settings.h"
#include "support/fake_clock.h"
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

// What a settings read gives: nothing stored, or the text or error given.
using SettingRead = std::optional<Result<std::string>>;

inline Result<std::string> settingRead(const SettingRead& read, const char* what) {
    if (read) return *read;
    return Error::of(registry::KeyDoesNotExistError(what), "The system cannot find the file specified.");
}

struct FakeNetwork {
    SettingRead overrideHost;
    SettingRead prefix;
    std::string domain = "example.test";
    Result<std::vector<SRV>> answer = std::vector<SRV>{};
    std::vector<std::string> queries;  // "service|protocol|domain"
    std::set<std::string> refusing;    // addresses whose dial fails
    std::vector<std::string> dials;    // "network address"
    int domainAsked = 0;

    qo::testing::FakeClock clock;
    qo::testing::CapturedLog log{"debug"};
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();

    std::vector<std::string> entries() const { return testing::entries(log); }

    ProviderWorld world() {
        return ProviderWorld{
            .overrideHost = [this] { return settingRead(overrideHost, "override host"); },
            .prefix = [this] { return settingRead(prefix, "prefix"); },
            .domain = [this] { ++domainAsked; return domain; },
            .lookupSRV = [this](const std::string& s, const std::string& p, const std::string& d) {
                queries.push_back(s + "|" + p + "|" + d);
                return answer;
            },
            .dial = [this](const std::string& network, const std::string& address, Duration) -> Outcome {
                dials.push_back(network + " " + address);
                if (refusing.count(address)) return Error("dial " + network + " " + address + ": connection refused");
                return {};
            },
            .clock = &clock,
            .random = random,
        };
    }
};

inline SRV record(std::string target, std::uint16_t priority, std::uint16_t weight, std::uint32_t ttl = 300) {
    return SRV{.Target = std::move(target), .Port = 8443, .Priority = priority, .Weight = weight, .TTL = ttl};
}

}  // namespace qo::dns::testing
