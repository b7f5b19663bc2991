// A service's status as the service control manager keeps it
// (SERVICE_STATUS_PROCESS): what a query or a control brings back, and what
// the agent's own service host reports.
#pragma once

#include <cstdint>

namespace qo::servicecontrol {

struct ServiceStatus {
    std::uint32_t serviceType = 0;
    std::uint32_t currentState = 0;
    std::uint32_t controlsAccepted = 0;
    std::uint32_t win32ExitCode = 0;
    std::uint32_t serviceSpecificExitCode = 0;
    std::uint32_t checkPoint = 0;
    std::uint32_t waitHint = 0;
    std::uint32_t processId = 0;
    std::uint32_t serviceFlags = 0;

    friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;
};

}  // namespace qo::servicecontrol
