// Status, start and control of Windows services by service name. Each call
// opens its own manager connection and service handle and closes both.
#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/result.h"

namespace qo::services {

// Service states and control codes as Windows defines them.
enum ServiceState : std::uint32_t {
    kStopped = 1,
    kStartPending = 2,
    kStopPending = 3,
    kRunning = 4,
    kContinuePending = 5,
    kPausePending = 6,
    kPaused = 7,
};
enum ControlCommand : std::uint32_t {
    kControlStop = 1,
    kControlPause = 2,
    kControlContinue = 3,
};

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
Status StartService(const std::string& name);
Status ControlService(const std::string& svcName, std::uint32_t cmd);

}  // namespace qo::services
