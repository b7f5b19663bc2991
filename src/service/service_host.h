// The service host: connects the process to the service control manager and
// drives an OrchestratorService's run loop, passing its status reports to
// the manager and the manager's control requests to it.
#pragma once

#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "service/orchestrator_service.h"
#include "service/service_dispatcher.h"

namespace qo::service {

// Whether the service control manager started this process (Windows only).
Result<bool> IsWindowsService();

// Runs `handler` (the service's run loop, not a handler of control requests)
// as the own-process service `name`. Returns once the service has been
// reported stopped, or at once when the process cannot be connected
// to the service control manager. Control requests wait on `clock` until the
// run loop takes them.
//
// When the manager cannot be told that the service stopped (the control
// handler cannot be registered, or the stopped report is refused), the
// dispatcher would wait for ever: an error entry is written instead and the
// process ends with status 1.
qo::Outcome Run(ServiceDispatcher& dispatcher, Clock& clock, const std::string& name, OrchestratorService& handler);

}  // namespace qo::service
