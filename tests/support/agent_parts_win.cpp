/*
 * Wires the agent's objects to the system's clock, network, services and event log, and hands out
 * one shared set.
 */
#include "support/agent_parts_win.h"

#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "common/clock.h"
#include "common/file_identity.h"
#include "common/process.h"
#include "dns/random_source.h"
#include "eventlog/channel_enum.h"
#include "servicecontrol/service_manager.h"
#include "user/host_api.h"

namespace qo::testing {

// Members are built in the order the header declares them: locator and client must exist before
// server dereferences them, and layout, not listed here, is ready before beats takes it.
AgentParts::AgentParts()
    : network(user::systemHostApi()),
      locator(dns::buildHostProvider(settings, network, systemClock(), dns::seededRandomSource())),
      client(client::buildSharedClient(settings, systemClock(), client::processEnvironment(),
                                       client::makeWinHttpTransport(systemClock()))),
      beats(servicecontrol::systemServiceControlManager(), systemClock(), systemProgramLauncher(), layout,
            systemFileIdentities()),
      host(user::systemHostApi(), eventlog::systemEvtApi()),
      server(settings, *locator, *client, systemClock(), beats, host) {}

AgentParts& agentParts() {
    // Built on the first call, and once even if threads race.
    static AgentParts& parts = *new AgentParts;
    return parts;
}

}  // namespace qo::testing
