/*
 * Writes a control request as one braced group of space-separated numbers, with the current status
 * as a group of its own inside it.
 */
#include "service/service_types.h"

#include <string>

namespace qo::service {
namespace {

// serviceType and serviceFlags are left out. State 4 with accepted controls 5 and zeros elsewhere
// gives "{4 5 0 0 0 0 0}".
std::string describe(const ServiceStatus& status) {
    return "{" + std::to_string(status.currentState) + " " + std::to_string(status.controlsAccepted) + " " +
           std::to_string(status.checkPoint) + " " + std::to_string(status.waitHint) + " " +
           std::to_string(status.processId) + " " + std::to_string(status.win32ExitCode) + " " +
           std::to_string(status.serviceSpecificExitCode) + "}";
}

}  // namespace

std::string describe(const ChangeRequest& request) {
    return "{" + std::to_string(request.Cmd) + " " + std::to_string(request.EventType) + " " +
           std::to_string(request.EventData) + " " + describe(request.CurrentStatus) + " " +
           std::to_string(request.Context) + "}";
}

}  // namespace qo::service
