// The seam between the service operations and the service control manager.
// A connection opens services; a service handle queries, starts and
// controls. Destroying either closes its handle, so a test can see that
// every handle is closed on every path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/error.h"
#include "common/result.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_status.h"

namespace qo::servicecontrol {

class ServiceHandle {
public:
    virtual ~ServiceHandle() = default;

    virtual Result<ServiceStatus> queryStatus() = 0;
    // Asks the manager to start the service, with no start arguments.
    virtual Outcome start() = 0;
    // Sends `cmd`; on success the status that came back with it.
    virtual Result<ServiceStatus> control(std::uint32_t cmd) = 0;
};

class ManagerConnection {
public:
    virtual ~ManagerConnection() = default;

    // Fails with the system's error; with kErrorServiceDoesNotExist when the
    // manager knows no service `name`.
    virtual Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name) = 0;
};

// Whether an open failed because the service does not exist, and not for
// another reason (access denied, a manager going down).
inline bool saysServiceDoesNotExist(const Error& openFailure) {
    return holdsSystemError(openFailure, kErrorServiceDoesNotExist);
}

class ServiceControlManager {
public:
    virtual ~ServiceControlManager() = default;

    // A connection to the local machine's manager.
    virtual Result<std::unique_ptr<ManagerConnection>> connect() = 0;
};

// The local machine's manager (Windows build); it holds no state.
ServiceControlManager& systemServiceControlManager();

}  // namespace qo::servicecontrol
