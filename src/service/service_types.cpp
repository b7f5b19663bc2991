#include "service/service_types.h"

#include <string>

namespace qo::service {
namespace {

std::string describe(const Status& status) {
    return "{" + std::to_string(status.State) + " " + std::to_string(status.Accepts) + " " +
           std::to_string(status.CheckPoint) + " " + std::to_string(status.WaitHint) + " " +
           std::to_string(status.ProcessId) + " " + std::to_string(status.Win32ExitCode) + " " +
           std::to_string(status.ServiceSpecificExitCode) + "}";
}

}  // namespace

std::string describe(const ChangeRequest& request) {
    return "{" + std::to_string(request.Cmd) + " " + std::to_string(request.EventType) + " " +
           std::to_string(request.EventData) + " " + describe(request.CurrentStatus) + " " +
           std::to_string(request.Context) + "}";
}

}  // namespace qo::service
