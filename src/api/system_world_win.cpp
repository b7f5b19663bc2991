/*
 * Joins the process-wide settings, locator, client, clock and beats control into one management
 * server, built on the first call and shared by later ones.
 */
#include "api/management_api.h"
#include "api/system_host_facts.h"
#include "beats/beats_control.h"
#include "dns/windows_network.h"
#include "registry/process_settings.h"

namespace qo::api {

ManagementServer& processManagementServer() {
    // Allocated without a matching delete, so no destructor runs at exit while other code may
    // still hold the server, which itself refers to host.
    static SystemHostFacts& host = *new SystemHostFacts(user::systemHostApi(), eventlog::systemEvtApi());
    static ManagementApi& server =
        *new ManagementApi(registry::processSettings(), dns::processServerLocator(), client::GetClient(), systemClock(),
                           beats::systemBeatsControl(), host);
    return server;
}

}  // namespace qo::api
