/*
 * Reads a service's state, or moves the service to a wanted state along one of two paths that the
 * policy selects. Both paths read the status first and send nothing if the target is already
 * reached. One sends a single request and can poll over the same handle; the other repeats read,
 * send and wait in rounds. A refusal ends either path and comes back in the report with its step
 * and cause.
 */
#include "servicecontrol/service_state.h"

#include <utility>

#include "servicecontrol/errors.h"

namespace qo::servicecontrol {
namespace {

StateReport failed(int requestsSent, StateStep step, Error cause) {
    return StateReport{.requestsSent = requestsSent, .failure = StateFailure{step, std::move(cause)}};
}

// The state that came back with the request, when it brings one.
Result<std::optional<std::uint32_t>> send(ServiceHandle& service, const StateRequest& request) {
    // A start brings no status back, so success gives an empty state, which equals no target.
    if (!request.command) {
        QO_TRY(service.start());
        return std::optional<std::uint32_t>();
    }
    QO_ASSIGN_OR_RETURN(const ServiceStatus status, service.control(*request.command));
    return std::optional<std::uint32_t>(status.currentState);
}

// One request over a connection of its own, closed before this returns.
std::optional<StateFailure> sendAfresh(ServiceControlManager& manager, const std::string& name,
                                       const StateRequest& request) {
    // Declared before the service handle and so destroyed after it.
    auto connection = manager.connect();
    if (!connection) return StateFailure{StateStep::Connect, std::move(connection).error()};
    auto service = (*connection)->openService(name);
    if (!service) return StateFailure{StateStep::Open, std::move(service).error()};
    auto sent = send(**service, request);
    if (!sent) return StateFailure{StateStep::Request, std::move(sent).error()};
    return std::nullopt;
}

StateReport resendEachRound(ServiceControlManager& manager, Clock& clock, const std::string& name,
                            const StateRequest& request, const StatePolicy& policy) {
    StateReport report;
    // With attempts = 3 and a target never seen, this makes three requests and three waits, then
    // reports ranOut. With attempts = 0 it reports ranOut without sending anything.
    for (int round = 0; round < policy.attempts; ++round) {
        auto status = getSvcStatus(manager, name);
        if (!status) return failed(report.requestsSent, StateStep::ReadStatus, std::move(status).error());
        if (status->currentState == request.target) return report;
        if (auto failure = sendAfresh(manager, name, request)) {
            // The count of requests accepted in earlier rounds stays in the report beside the
            // failure.
            report.failure = std::move(failure);
            return report;
        }
        ++report.requestsSent;
        clock.sleepFor(policy.interval);
    }
    report.ranOut = true;
    return report;
}

StateReport sendOnce(ServiceControlManager& manager, Clock& clock, const std::string& name,
                     const StateRequest& request, const StatePolicy& policy) {
    // Opened ahead of the status read, so an unknown name normally fails at the Open step with the
    // manager's own error, not as the ServiceDoesNotExistError that getSvcStatus makes.
    auto connection = manager.connect();
    if (!connection) return failed(0, StateStep::Connect, std::move(connection).error());
    auto service = (*connection)->openService(name);
    if (!service) return failed(0, StateStep::Open, std::move(service).error());

    auto status = getSvcStatus(manager, name);
    if (!status) return failed(0, StateStep::ReadStatus, std::move(status).error());
    if (status->currentState == request.target) return {};

    auto sent = send(**service, request);
    if (!sent) return failed(0, StateStep::Request, std::move(sent).error());
    if (!policy.deadline) return {.requestsSent = 1};

    // Counted from the accepted request, so time spent connecting and reading the status does not
    // shorten the wait.
    const Instant deadline = clock.now() + *policy.deadline;
    // If the control's reply already shows the target, the loop is skipped and no poll is made.
    std::optional<std::uint32_t> seen = *sent;
    // The state is tested before the deadline, so a last query that comes
    // after the deadline still counts.
    while (seen != request.target) {
        if (deadline < clock.now()) return {.requestsSent = 1, .ranOut = true};
        clock.sleepFor(policy.interval);
        auto polled = (*service)->queryStatus();
        // The count is 1 because the request was accepted; only following it failed.
        if (!polled) return failed(1, StateStep::Poll, std::move(polled).error());
        seen = polled->currentState;
    }
    return {.requestsSent = 1};
}

}  // namespace

Result<ServiceStatus> getSvcStatus(ServiceControlManager& manager, const std::string& svcName) {
    auto connection = manager.connect();
    if (!connection) return std::move(connection).error();
    auto service = (*connection)->openService(svcName);
    if (!service) {
        // The test has to come before the move, which gives the manager's answer away as the
        // cause.
        if (saysServiceDoesNotExist(service.error())) return serviceDoesNotExist(svcName, std::move(service).error());
        return Error::wrap("Could not access service", std::move(service).error());
    }
    return (*service)->queryStatus();
}

// A resent request uses attempts and ignores deadline; a request sent once does the reverse.
StateReport bringToState(ServiceControlManager& manager, Clock& clock, const std::string& name,
                         const StateRequest& request, const StatePolicy& policy) {
    if (policy.resend) return resendEachRound(manager, clock, name, request, policy);
    return sendOnce(manager, clock, name, request, policy);
}

}  // namespace qo::servicecontrol
