// The watch of a service just started with a new program: it must come to
// run within a bound, then keep running as the same process for a settle
// period, or the program is taken for one that does not work.
#pragma once

#include <chrono>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "servicecontrol/service_control.h"

namespace qo::update {

// The shipped updater's watch: a minute to run, two to settle.
struct ServiceWatchWaits {
    std::chrono::seconds running{60};
    std::chrono::seconds settle{120};
    std::chrono::milliseconds poll{300};
};

// Polls the status of `name` on `clock` until it is running, then until the
// settle period has passed. An error says how the service failed: it
// stopped, never ran in time, left the running state or was started again
// as another process (the service's recovery actions do that); a status
// that cannot be read is an error too.
Outcome watchStartedService(servicecontrol::ServiceCommands& services, const std::string& name, Clock& clock,
                            const ServiceWatchWaits& waits);

}  // namespace qo::update
