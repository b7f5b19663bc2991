// The service operations over the manager seam and the clock; the public
// functions of services.h run them on the real manager and clock.
#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "servicecontrol/service_manager.h"
#include "servicecontrol/services.h"

namespace qo::servicecontrol {

Result<ServiceStatus> getSvcStatus(ServiceControlManager& manager, const std::string& svcName);
Outcome startService(ServiceControlManager& manager, const std::string& name);
Outcome controlService(ServiceControlManager& manager, Clock& clock, const std::string& svcName,
                      std::uint32_t cmd);

}  // namespace qo::servicecontrol
