// Status, start and control of Windows services by service name, on the
// local machine's manager and the system clock. Each call opens its own
// manager connection and service handle and closes both.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_status.h"

namespace qo::servicecontrol {

Result<ServiceStatus> GetSvcStatus(const std::string& svcName);
Outcome StartService(const std::string& name);
Outcome ControlService(const std::string& svcName, std::uint32_t cmd);

}  // namespace qo::servicecontrol
