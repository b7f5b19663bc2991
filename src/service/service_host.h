// The Windows service host: connects the process to the service control
// manager and drives an OrchestratorService's run loop.
#pragma once

#include <string>

#include "common/result.h"
#include "service/orchestrator_service.h"

namespace qo::service {

// Whether the service control manager started this process.
Result<bool> IsWindowsService();

// Runs `handler` as the own-process service `name`. Returns once the service
// has been reported stopped, or at once when the process cannot be connected
// to the service control manager.
qo::Outcome Run(const std::string& name, OrchestratorService& handler);

}  // namespace qo::service
