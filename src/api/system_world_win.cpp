#include "api/api.h"
#include "api/world.h"
#include "beats/beats_control.h"
#include "client/client.h"
#include "dns/windows_network.h"
#include "eventlog/channels.h"
#include "registry/process_settings.h"
#include "registry/windows_version.h"
#include "user/host_api.h"

namespace qo::api {

ApiWorld systemApiWorld() {
    return ApiWorld{
        .hostname = [] { return user::GetHostname(user::systemHostApi()); },
        .windowsVersionName = [] { return registry::GetWindowsVersionName(); },
        .settings = &registry::processSettings(),
        .apiURL = [] { return dns::processServerLocator().GetQuorvaneAPIURL(); },
        .client = &client::GetClient(),
        .clock = &systemClock(),
        .channels = [] { return eventlog::EnumerateChannels(); },
        .beatsState = [](const beats::BeatsType& beatsType) { return beats::systemBeatsControl().GetState(beatsType); },
        .beatsVersion = [](const beats::BeatsType& beatsType) { return beats::systemBeatsControl().GetVersion(beatsType); },
    };
}

Result<std::string> RegisterAgent() { return RegisterAgent(systemApiWorld()); }

Result<PutStatusResponse> PutStatus(int retriesCount) { return PutStatus(systemApiWorld(), retriesCount); }

Result<std::string> GetAgentConfig(const beats::BeatsType& beatsType) {
    return GetAgentConfig(systemApiWorld(), beatsType);
}

}  // namespace qo::api
