// What the run loop and the Windows service host pass each other: status
// reports going to Windows and change (control) requests coming from it.
#pragma once

#include <cstdint>
#include <string>

#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_status.h"

namespace qo::service {

// Pause and continue are deliberately not accepted, so the manager refuses
// them for this service.
inline constexpr std::uint32_t kAcceptStopAndShutdown = servicecontrol::kAcceptStop | servicecontrol::kAcceptShutdown;

// ERROR_SERVICE_SPECIFIC_ERROR: the stopped report's Win32 exit code when the
// service-specific one holds the code.
inline constexpr std::uint32_t kServiceSpecificErrorCode = 1066;

// A status report: the manager's own status record. The run loop fills the
// state and the accepted controls only.
using servicecontrol::ServiceStatus;

// A control request; CurrentStatus is the last status the host passed on.
struct ChangeRequest {
    std::uint32_t Cmd = 0;
    std::uint32_t EventType = 0;
    std::uintptr_t EventData = 0;
    ServiceStatus CurrentStatus;
    std::uintptr_t Context = 0;
};

// "{Cmd EventType EventData {currentState controlsAccepted checkPoint waitHint
// processId win32ExitCode serviceSpecificExitCode} Context}".
std::string describe(const ChangeRequest& request);

}  // namespace qo::service
