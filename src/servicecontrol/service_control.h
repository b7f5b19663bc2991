// The command line's start, stop, pause and continue of a service, over the
// manager seam and the clock; the functions of services.h run them on the
// system's.
#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "servicecontrol/service_manager.h"

namespace qo::servicecontrol {

// Sends one start and does not wait for the service to run.
Outcome startService(ServiceControlManager& manager, Clock& clock, const std::string& name);
// Sends `cmd` once and polls until the service is in the state it asks for.
Outcome controlService(ServiceControlManager& manager, Clock& clock, const std::string& svcName,
                      std::uint32_t cmd);

}  // namespace qo::servicecontrol
