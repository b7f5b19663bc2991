// Status, start and control of Windows services by service name. Each call
// opens its own manager connection and service handle and closes both.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/result.h"
#include "servicecontrol/service_codes.h"

namespace qo::servicecontrol {

// SERVICE_STATUS_PROCESS as QueryServiceStatusEx reports it.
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
};

struct ServiceDoesNotExistError : ErrorKind {
    explicit ServiceDoesNotExistError(std::string name) : svcName(std::move(name)) {}
    std::string svcName;
};

Result<ServiceStatus> GetSvcStatus(const std::string& svcName);
Outcome StartService(const std::string& name);
Outcome ControlService(const std::string& svcName, std::uint32_t cmd);

}  // namespace qo::servicecontrol
