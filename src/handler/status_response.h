// Acting on the server's answer to a status report: a new check interval,
// each beats agent's configuration and wanted state, a possible update of
// the agent, and the server's choice about certificate checks. Every error
// goes to the error queue; none ends the handling.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "api/api.h"
#include "beats/beats.h"
#include "common/error.h"
#include "common/error_sink.h"
#include "common/ticker.h"
#include "handler/config_replacement.h"
#include "registry/settings_store.h"
#include "update/update_offer.h"

namespace qo::handler {

using ErrorQueue = ErrorSink;

struct PutStatusDetails {
    // A beats agent's state differs from the one the report showed.
    bool BeatsStateChanged = false;
};

// The longest check interval taken from the server: longer ones would
// overflow the ticker's arithmetic.
inline constexpr std::int64_t kLongestCheckIntervalSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(Ticker::kLongestPeriod).count();

class StatusResponseHandler {
public:
    StatusResponseHandler(registry::SettingsStore& settings, beats::BeatsInspector& inspector,
                          beats::BeatsController& controller, ConfigInstaller& configs, update::UpdateOffer& updates);

    PutStatusDetails HandlePutStatusResponse(const api::PutStatusResponse& response, Ticker& ticker,
                                             ErrorQueue& errorHandler);

    // Brings the beats agent to the wanted state, also after a configuration
    // replacement has restarted it. True when its state now differs from the
    // one the report showed.
    bool handleAgentResponse(const beats::BeatsType& beatsType, const api::PutStatusResponseAgentDetail& detail,
                             ErrorQueue& errorHandler);

private:
    void applyCheckInterval(std::int64_t wanted, Ticker& ticker, ErrorQueue& errorHandler);

    registry::SettingsStore& settings_;
    beats::BeatsInspector& inspector_;
    beats::BeatsController& controller_;
    ConfigInstaller& configs_;
    update::UpdateOffer& updates_;
};

// Stores the interval the server set.
Outcome handleCheckIntervalResponse(registry::SettingsStore& settings, std::int64_t seconds);

}  // namespace qo::handler
