// Windows service states, control codes, accepted-control bits and the
// manager's answer for an unknown name, as Windows numbers them: one set for
// the service control client and the agent's own service host alike.
#pragma once

#include <cstdint>

namespace qo::servicecontrol {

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
    kControlInterrogate = 4,
    kControlShutdown = 5,
};

inline constexpr std::uint32_t kAcceptStop = 1;
inline constexpr std::uint32_t kAcceptPauseContinue = 2;
inline constexpr std::uint32_t kAcceptShutdown = 4;

// ERROR_SERVICE_DOES_NOT_EXIST: the manager knows no service of that name.
inline constexpr unsigned long kErrorServiceDoesNotExist = 1060;

}  // namespace qo::servicecontrol
