#include "client/shared_client.h"

#include <utility>

namespace qo::client {

std::unique_ptr<Client> buildSharedClient(registry::SettingsStore& settings, Clock& clock, Environment environment,
                                          std::unique_ptr<Transport> transport) {
    const ClientSettings clientSettings{.verifyServerCertificate = settings.validateServerCertificate()};
    return std::make_unique<Client>(clientSettings, clock, std::move(environment), std::move(transport));
}

}  // namespace qo::client
