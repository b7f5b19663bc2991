// What the service host needs of the service control manager: the three
// calls of its dispatcher. Windows serves them with
// StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerExW and
// SetServiceStatus; tests with a fake.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "service/service_types.h"

namespace qo::service {

// Where a service's status reports go; opaque to the host.
using StatusHandle = std::uintptr_t;

class ServiceDispatcher {
public:
    using ServiceMain = std::function<void(const std::vector<std::string>& args)>;
    using ControlHandler = std::function<void(std::uint32_t control, std::uint32_t eventType, std::uintptr_t eventData)>;

    virtual ~ServiceDispatcher() = default;

    // Connects the process to the manager as the own-process service `name`
    // and calls `serviceMain` with the service's start arguments (the name it
    // was started under first) on a task of its own, which owns its copy of
    // `serviceMain`. Returns once the service has reported stopped, which
    // may be before that task has ended, or at once with an error.
    virtual Outcome runDispatcher(const std::string& name, ServiceMain serviceMain) = 0;

    // From the service's task: the manager's control requests for the
    // service go to `handler`, on the dispatcher's task, until runDispatcher
    // returns.
    virtual Result<StatusHandle> registerControlHandler(const std::string& name, ControlHandler& handler) = 0;

    virtual Outcome setStatus(StatusHandle handle, const ServiceStatus& status) = 0;
};

// The service control manager's dispatcher (Windows only); never destroyed.
ServiceDispatcher& windowsServiceDispatcher();

}  // namespace qo::service
