// A service's state: read it, or bring the service to one. The one way the
// command line, the beats and the updater start, stop, pause and continue a
// service; each words a failure in its own terms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/error.h"
#include "common/result.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_manager.h"
#include "servicecontrol/service_status.h"

namespace qo::servicecontrol {

// Read over a connection of its own. A name the manager does not know gives
// ServiceDoesNotExistError; any other refusal to open comes back wrapped.
Result<ServiceStatus> getSvcStatus(ServiceControlManager& manager, const std::string& svcName);

// The state wanted and the request that asks for it.
struct StateRequest {
    std::uint32_t target = kRunning;
    // The control command sent; none sends a start.
    std::optional<std::uint32_t> command{};
};

inline constexpr StateRequest kStartRequest{.target = kRunning};
inline constexpr StateRequest kStopRequest{.target = kStopped, .command = kControlStop};

// How a request is followed until the service is in the state wanted.
struct StatePolicy {
    // Sent again in every round, each round reading the state and sending over
    // connections of their own; otherwise sent once over a handle that is
    // kept for the polls that follow.
    bool resend = false;
    // The wait after each round, or before each poll.
    Duration interval{};
    // The rounds of a resent request; after the last one's wait the state is
    // not read again.
    int attempts = 1;
    // How long a request sent once is polled for; none does not wait for it.
    std::optional<Duration> deadline{};
};

// The step the manager refused.
enum class StateStep {
    Connect,     // the connection the request goes over
    Open,        // the service handle the request goes over
    ReadStatus,  // the status read before a request
    Request,     // the start or control
    Poll,        // a status query after a request sent once
};

struct StateFailure {
    StateStep step;
    Error cause;
};

struct StateReport {
    // Requests the manager accepted.
    int requestsSent = 0;
    std::optional<StateFailure> failure{};
    // The attempts or the deadline ran out before the state was reached.
    bool ranOut = false;
};

// Nothing is sent to a service already in the target state.
StateReport bringToState(ServiceControlManager& manager, Clock& clock, const std::string& name,
                         const StateRequest& request, const StatePolicy& policy);

}  // namespace qo::servicecontrol
