// What the run loop and the Windows service host pass each other: status
// reports going to Windows and change (control) requests coming from it.
#pragma once

#include <cstdint>
#include <string>

#include "servicecontrol/service_codes.h"

namespace qo::service {

// Pause and continue are deliberately not accepted, so the manager refuses
// them for this service.
inline constexpr std::uint32_t kAcceptStopAndShutdown = servicecontrol::kAcceptStop | servicecontrol::kAcceptShutdown;

// ERROR_SERVICE_SPECIFIC_ERROR: the stopped report's Win32 exit code when the
// service-specific one holds the code.
inline constexpr std::uint32_t kServiceSpecificErrorCode = 1066;

// A status report. The run loop fills State and Accepts only.
struct Status {
    std::uint32_t State = 0;
    std::uint32_t Accepts = 0;
    std::uint32_t CheckPoint = 0;
    std::uint32_t WaitHint = 0;
    std::uint32_t ProcessId = 0;
    std::uint32_t Win32ExitCode = 0;
    std::uint32_t ServiceSpecificExitCode = 0;

    friend bool operator==(const Status&, const Status&) = default;
};

// A control request; CurrentStatus is the last status the host passed on.
struct ChangeRequest {
    std::uint32_t Cmd = 0;
    std::uint32_t EventType = 0;
    std::uintptr_t EventData = 0;
    Status CurrentStatus;
    std::uintptr_t Context = 0;
};

// "{Cmd EventType EventData {State ... ServiceSpecificExitCode} Context}".
std::string describe(const ChangeRequest& request);

}  // namespace qo::service
