// The agent program started from a console: one command word that starts,
// stops, pauses or continues its own installed service.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "servicecontrol/service_control.h"

namespace qo::app {

// Where the usage text goes: standard error, as is, without a time stamp.
using UsageWriter = std::function<void(std::string_view text)>;

std::string UsageText(std::string_view errmsg, std::string_view programPath);

// `args` as the process got them, the program path first. Returns the exit
// status: 0 after a command, whether or not it succeeded; 2 after the usage.
int RunCommandLine(const std::vector<std::string>& args, servicecontrol::ServiceCommands& services,
                   const UsageWriter& writeUsage);

}  // namespace qo::app
