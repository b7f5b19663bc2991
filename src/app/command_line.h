// The agent program started from a console: one command word that starts,
// stops, pauses or continues its own installed service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qo::app {

// The service operations the commands use, and where the usage text goes
// (standard error, as is, without a time stamp).
struct CommandLineWorld {
    std::function<qo::Outcome(const std::string& name)> startService;
    std::function<qo::Outcome(const std::string& name, std::uint32_t cmd)> controlService;
    std::function<void(std::string_view text)> writeUsage;
};

std::string UsageText(std::string_view errmsg, std::string_view programPath);

// `args` as the process got them, the program path first. Returns the exit
// status: 0 after a command, whether or not it succeeded; 2 after the usage.
int RunCommandLine(const std::vector<std::string>& args, const CommandLineWorld& world);

}  // namespace qo::app
