#include <memory>
#include <mutex>

#include "client/client.h"
#include "registry/settings.h"

namespace qo::client {

Client& GetClient() {
    static std::once_flag once;
    static std::unique_ptr<Client> httpClientInstance;
    std::call_once(once, [] {
        const ClientSettings settings{.verifyServerCertificate = registry::ValidateServerCertificate(),
                                      .requestTimeout = kRequestTimeout};
        httpClientInstance = std::make_unique<Client>(settings, systemClock(), processEnvironment());
    });
    return *httpClientInstance;
}

}  // namespace qo::client
