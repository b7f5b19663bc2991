/*
 * Assembles the client from the stored settings, the clock, the proxy environment and the
 * transport.
 */
#include "client/shared_client.h"

#include <utility>

#include "logger/logger.h"

namespace qo::client {

std::unique_ptr<Client> buildSharedClient(registry::SettingsStore& settings, Clock& clock, Environment environment,
                                          std::unique_ptr<Transport> transport) {
    const ClientSettings clientSettings{.verifyServerCertificate = settings.validateServerCertificate(),
                                        .serverCaPins = settings.serverCaPins()};
    // Pins that cannot be read do not stop the building: the failed result goes to the client with
    // the settings, and the reason is logged here.
    if (!clientSettings.serverCaPins) {
        logger::Error("No request will be sent to any server: " + clientSettings.serverCaPins.error().message());
    }
    return std::make_unique<Client>(clientSettings, clock, std::move(environment), std::move(transport));
}

}  // namespace qo::client
