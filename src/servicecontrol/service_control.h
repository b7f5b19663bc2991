// Starting, stopping, pausing, continuing and querying a service by name,
// as the command line and the updater drive the agent's own service.
#pragma once

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "servicecontrol/service_manager.h"

namespace qo::servicecontrol {

class ServiceCommands {
public:
    virtual ~ServiceCommands() = default;

    // Sends one start and does not wait for the service to run.
    virtual Outcome startService(const std::string& name) = 0;
    // Sends `cmd` once and polls until the service is in the state it asks for.
    virtual Outcome controlService(const std::string& svcName, std::uint32_t cmd) = 0;
    // The status as the manager keeps it now, with the service's process id.
    virtual Result<ServiceStatus> queryService(const std::string& name) = 0;
};

// The commands over the manager seam, polling on the clock.
class ServiceControl final : public ServiceCommands {
public:
    ServiceControl(ServiceControlManager& manager, Clock& clock);

    Outcome startService(const std::string& name) override;
    Outcome controlService(const std::string& svcName, std::uint32_t cmd) override;
    Result<ServiceStatus> queryService(const std::string& name) override;

private:
    ServiceControlManager& manager_;
    Clock& clock_;
};

}  // namespace qo::servicecontrol
