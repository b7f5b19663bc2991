// Acting on the server's answer to a status report: a new check interval,
// each beats agent's configuration and wanted state, a possible update of
// the agent, and the server's choice about certificate checks. Every error
// goes to the error queue; none ends the handling.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "api/api.h"
#include "beats/beats.h"
#include "client/client.h"
#include "common/channel.h"
#include "common/error.h"
#include "common/ticker.h"
#include "registry/settings_store.h"

namespace qo::handler {

using ErrorQueue = Channel<Error>;

struct PutStatusDetails {
    // A beats agent's state differs from the one the report showed.
    bool BeatsStateChanged = false;
};

// What the handling reads and drives; the process uses processHandlerWorld().
struct HandlerWorld {
    registry::SettingsStore* settings = nullptr;
    std::function<Result<beats::State>(const beats::BeatsType&)> getState;
    std::function<Outcome(const beats::BeatsType&)> start;
    std::function<Outcome(const beats::BeatsType&)> stop;
    std::function<Outcome(const beats::BeatsType&, const std::string& configVersion)> checkVersionAndReplaceConfig;
    std::function<void(const api::PutStatusResponse&, ErrorQueue&)> handleUpdateURLResponse;
};

HandlerWorld processHandlerWorld(api::ManagementServer& server, const client::Client& client);

// The longest check interval taken from the server: longer ones would
// overflow the ticker's arithmetic.
inline constexpr std::int64_t kLongestCheckIntervalSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(Ticker::kLongestPeriod).count();

PutStatusDetails HandlePutStatusResponse(const HandlerWorld& world, const api::PutStatusResponse& response,
                                         Ticker& ticker, ErrorQueue& errorHandler);

// Stores the interval the server set.
Outcome handleCheckIntervalResponse(registry::SettingsStore& settings, std::int64_t seconds);

// Brings the beats agent to the wanted state, also after a configuration
// replacement has restarted it. True when its state now differs from the
// one the report showed.
bool handleAgentResponse(const HandlerWorld& world, const beats::BeatsType& beatsType,
                         const api::PutStatusResponseAgentDetail& detail, ErrorQueue& errorHandler);

}  // namespace qo::handler
