// The facts about this machine that the registration and the status report
// carry, read afresh for each.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace qo::api {

class HostFacts {
public:
    virtual ~HostFacts() = default;

    // The DNS host name of the physical computer.
    virtual Result<std::string> GetHostname() = 0;
    // "<ProductName> <major>.<minor>.<CurrentBuild>".
    virtual Result<std::string> GetWindowsVersionName() = 0;
    // The event log channels present, in the order the system gives them.
    virtual Result<std::vector<std::string>> EnumerateChannels() = 0;
};

}  // namespace qo::api
