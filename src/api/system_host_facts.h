// The host facts as the system gives them (Windows build).
#pragma once

#include <string>
#include <vector>

#include "api/host_facts.h"
#include "eventlog/channel_enum.h"
#include "user/host_api.h"

namespace qo::api {

class SystemHostFacts final : public HostFacts {
public:
    SystemHostFacts(user::HostApi& host, eventlog::EvtApi& eventLog);

    Result<std::string> GetHostname() override;
    Result<std::string> GetWindowsVersionName() override;
    Result<std::vector<std::string>> EnumerateChannels() override;

private:
    user::HostApi& host_;
    eventlog::EvtApi& eventLog_;
};

}  // namespace qo::api
