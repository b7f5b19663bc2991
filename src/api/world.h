// What the api operations read and reach, gathered in one world so that
// tests build it from fakes; api.h's operations run over systemApiWorld().
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api.h"
#include "beats/beats.h"
#include "client/client.h"
#include "common/clock.h"
#include "common/result.h"
#include "registry/settings_store.h"

namespace qo::api {

struct ApiWorld {
    std::function<Result<std::string>()> hostname;
    std::function<Result<std::string>()> windowsVersionName;
    // The assigned id and the node identity.
    registry::SettingsStore* settings = nullptr;
    // "https://host:443", found afresh for every request.
    std::function<Result<std::string>()> apiURL;
    const client::Client* client = nullptr;
    Clock* clock = nullptr;
    std::function<Result<std::vector<std::string>>()> channels;
    std::function<Result<beats::State>(const beats::BeatsType&)> beatsState;
    std::function<Result<std::string>(const beats::BeatsType&)> beatsVersion;
};

// The process's own world: its host, settings store, server, shared client,
// clock, event log channels and beats services.
ApiWorld systemApiWorld();

Result<std::string> RegisterAgent(const ApiWorld& world);
Result<PutStatusResponse> PutStatus(const ApiWorld& world, int retriesCount);
Result<std::string> GetAgentConfig(const ApiWorld& world, const beats::BeatsType& beatsType);

// The stored assigned id; registers the agent and stores the new id when
// none can be read.
Result<std::string> getAssignedID(const ApiWorld& world);

// After a failed call: a 404 {"code":"orchestrator_not_found"} replaces the
// assigned id by a new registration. Fails only when that registration does.
Outcome resetAssignedID(const ApiWorld& world, int statusCode, std::string_view responseBytes);

// The beats agent's state word, read up to `retries` times while it is
// pending, 5 s apart.
Result<std::string> getAPIBeatsStateOrTimeout(const ApiWorld& world, const beats::BeatsType& beatsType, int retries);

}  // namespace qo::api
