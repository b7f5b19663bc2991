// The management server reached over HTTPS: registration and the assigned
// id, the status report and the configuration fetch, over the settings
// store, the server's locator, the client, the clock that paces the waits
// for a pending beats agent, the beats and the host facts.
#pragma once

#include <string>
#include <string_view>

#include "api/api.h"
#include "api/host_facts.h"
#include "beats/beats.h"
#include "client/client.h"
#include "common/clock.h"
#include "common/result.h"
#include "dns/dns.h"
#include "registry/settings_store.h"

namespace qo::api {

class ManagementApi final : public ManagementServer {
public:
    ManagementApi(registry::SettingsStore& settings, dns::ServerLocator& locator, const client::Client& client,
                  Clock& clock, beats::BeatsInspector& beats, HostFacts& host);

    Result<PutStatusResponse> PutStatus(int retriesCount) override;
    Result<std::string> GetAgentConfig(const beats::BeatsType& beatsType) override;

    // Registers the agent and returns the id the server assigned; stores nothing.
    Result<std::string> RegisterAgent();

    // The stored assigned id; registers the agent and stores the new id when
    // none can be read.
    Result<std::string> getAssignedID();

    // After a failed call: a 404 {"code":"orchestrator_not_found"} replaces
    // the assigned id by a new registration. Fails only when that
    // registration does.
    Outcome resetAssignedID(int statusCode, std::string_view responseBytes);

    // The beats agent's state word, read up to `retries` times while it is
    // pending, 5 s apart.
    Result<std::string> getAPIBeatsStateOrTimeout(const beats::BeatsType& beatsType, int retries);

private:
    struct Report;

    // Every fact of one report, gathered afresh; nothing is sent on a failure.
    Result<Report> gatherReport();
    // The new id is used for this run even when it cannot be kept.
    void storeAssignedID(const std::string& id);

    registry::SettingsStore& settings_;
    dns::ServerLocator& locator_;
    const client::Client& client_;
    Clock& clock_;
    beats::BeatsInspector& beats_;
    HostFacts& host_;
};

}  // namespace qo::api
