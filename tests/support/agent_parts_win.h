// The agent's objects over the real system, built as the agent's program
// builds them and once for a test program: the settings store, the server's
// locator, the shared client, the beats control, the host facts and the
// management api over them.
#pragma once

#include <memory>

#include "api/management_api.h"
#include "api/system_host_facts.h"
#include "beats/beats_control.h"
#include "client/client.h"
#include "config/paths.h"
#include "dns/host_provider.h"
#include "dns/windows_network.h"
#include "registry/registry_settings.h"
#include "registry/settings_store.h"

namespace qo::testing {

struct AgentParts {
    AgentParts();

    registry::RegistrySettingsRoot key;
    registry::SystemRandom random;
    registry::SettingsStore settings{key, random};
    dns::WindowsNetwork network;
    std::unique_ptr<dns::HostProvider> locator;
    std::unique_ptr<client::Client> client;
    config::InstallLayout layout;
    beats::BeatsControl beats;
    api::SystemHostFacts host;
    api::ManagementApi server;
};

// Never destroyed: the objects live as long as the program, as the agent's do.
AgentParts& agentParts();

}  // namespace qo::testing
