/*
 * Carries out start, control and query by service name through bringToState and getSvcStatus, and
 * words what goes wrong. A start returns once the manager has accepted it, while a control is
 * followed until the target state or the deadline. The report tells which step was refused, and
 * each command has its own wording for that step.
 */
#include "servicecontrol/service_control.h"

#include <chrono>
#include <optional>
#include <string>

#include "logger/logger.h"
#include "servicecontrol/service_state.h"

namespace qo::servicecontrol {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(300);
constexpr auto kControlDeadline = std::chrono::seconds(10);

// With neither resend nor deadline set, bringToState sends one start and returns without polling.
constexpr StatePolicy kStartPolicy{};
// If the calls themselves took no time, this would allow 34 polls: the check at 9.9 s still
// passes, and the one at 10.2 s gives up.
constexpr StatePolicy kControlPolicy{.interval = kPollInterval, .deadline = kControlDeadline};

// A command without a target state here, such as interrogate or shutdown, gives nothing, and
// controlService then refuses it before it contacts the manager.
std::optional<StateRequest> requestFor(std::uint32_t cmd) {
    switch (cmd) {
        case kControlStop: return kStopRequest;
        case kControlPause: return StateRequest{.target = kPaused, .command = cmd};
        case kControlContinue: return StateRequest{.target = kRunning, .command = cmd};
        default: return std::nullopt;
    }
}

Error startFailure(const std::string& name, const StateFailure& failure) {
    switch (failure.step) {
        case StateStep::Connect: return Error::wrap("Could not start service [" + name + "]", failure.cause);
        case StateStep::Open: return Error::wrap("Could not access service", failure.cause);
        case StateStep::ReadStatus: return Error::wrap("Could not determine service status", failure.cause);
        case StateStep::Request:
        case StateStep::Poll:  // a start is not polled
            break;
    }
    return Error::wrap("Could not start service", failure.cause);
}

Error controlFailure(std::uint32_t cmd, const StateFailure& failure) {
    switch (failure.step) {
        // Passed on unwrapped, so the caller sees the connection error itself.
        case StateStep::Connect: return failure.cause;
        case StateStep::Open: return Error::wrap("Could not access service", failure.cause);
        case StateStep::ReadStatus: return Error::wrap("Could not get service status", failure.cause);
        case StateStep::Request: return Error::wrap("Could not send control=" + std::to_string(cmd), failure.cause);
        case StateStep::Poll:
            break;
    }
    return Error::wrap("Could not retrieve service status", failure.cause);
}

}  // namespace

ServiceControl::ServiceControl(ServiceControlManager& manager, Clock& clock) : manager_(manager), clock_(clock) {}

Outcome ServiceControl::startService(const std::string& name) {
    logger::Debug("Starting " + name + " service");
    const StateReport report = bringToState(manager_, clock_, name, kStartRequest, kStartPolicy);
    if (report.failure) return startFailure(name, *report.failure);
    // Zero requests without a failure means that the service was already running, so there is no
    // start to log.
    if (report.requestsSent > 0) logger::Debug("Service " + name + " started");
    return {};
}

Outcome ServiceControl::controlService(const std::string& svcName, std::uint32_t cmd) {
    const std::optional<StateRequest> request = requestFor(cmd);
    if (!request) return Error("Could not determine target state");
    const StateReport report = bringToState(manager_, clock_, svcName, *request, kControlPolicy);
    if (report.failure) return controlFailure(cmd, *report.failure);
    // The manager has accepted the control by now, so the service may still reach the state later.
    // A stop that runs out reads "state=1".
    if (report.ranOut) return Error("Timeout waiting for service to go to state=" + std::to_string(request->target));
    return {};
}

Result<ServiceStatus> ServiceControl::queryService(const std::string& name) { return getSvcStatus(manager_, name); }

}  // namespace qo::servicecontrol
