#include "servicecontrol/service_control.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "logger/logger.h"

namespace qo::servicecontrol {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(300);
constexpr auto kControlDeadline = std::chrono::seconds(10);

std::optional<std::uint32_t> cmdToTargetState(std::uint32_t cmd) {
    switch (cmd) {
        case kControlStop: return kStopped;
        case kControlPause: return kPaused;
        case kControlContinue: return kRunning;
        default: return std::nullopt;
    }
}

}  // namespace

Result<ServiceStatus> getSvcStatus(ServiceControlManager& manager, const std::string& svcName) {
    auto connection = manager.connect();
    if (!connection) return std::move(connection).error();
    auto service = (*connection)->openService(svcName);
    if (!service) {
        return Error::of(ServiceDoesNotExistError(svcName), "Service [" + svcName + "] does not exist",
                         std::move(service).error());
    }
    return (*service)->queryStatus();
}

Outcome startService(ServiceControlManager& manager, const std::string& name) {
    logger::Debug("Starting " + name + " service");
    auto connection = manager.connect();
    if (!connection) {
        return Error::wrap("Could not start service [" + name + "]", std::move(connection).error());
    }
    auto service = (*connection)->openService(name);
    if (!service) return Error::wrap("Could not access service", std::move(service).error());

    auto status = getSvcStatus(manager, name);
    if (!status) return Error::wrap("Could not determine service status", std::move(status).error());
    if (status->currentState == kRunning) return {};

    if (auto started = (*service)->start(); !started) {
        return Error::wrap("Could not start service", std::move(started).error());
    }
    logger::Debug("Service " + name + " started");
    return {};
}

Outcome controlService(ServiceControlManager& manager, Clock& clock, const std::string& svcName,
                      std::uint32_t cmd) {
    const auto target = cmdToTargetState(cmd);
    if (!target) return Error("Could not determine target state");

    auto connection = manager.connect();
    if (!connection) return std::move(connection).error();
    auto service = (*connection)->openService(svcName);
    if (!service) return Error::wrap("Could not access service", std::move(service).error());

    auto status = getSvcStatus(manager, svcName);
    if (!status) return Error::wrap("Could not get service status", std::move(status).error());
    if (status->currentState == *target) return {};

    auto observed = (*service)->control(cmd);
    if (!observed) {
        return Error::wrap("Could not send control=" + std::to_string(cmd), std::move(observed).error());
    }
    const Instant deadline = clock.now() + kControlDeadline;
    // The state is tested before the deadline, so a last query that comes
    // after the deadline still counts.
    while (observed->currentState != *target) {
        if (deadline < clock.now()) {
            return Error("Timeout waiting for service to go to state=" + std::to_string(*target));
        }
        clock.sleepFor(kPollInterval);
        observed = (*service)->queryStatus();
        if (!observed) {
            return Error::wrap("Could not retrieve service status", std::move(observed).error());
        }
    }
    return {};
}

}  // namespace qo::servicecontrol
