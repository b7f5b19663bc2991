/*
 * Builds the process's one client on the first call and returns that same object from then on.
 */
#include <mutex>

#include "client/client.h"
#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "registry/process_settings.h"

namespace qo::client {

Client& GetClient() {
    static std::once_flag once;
    // Never destroyed: tasks may still send while the process ends.
    static Client* httpClientInstance = nullptr;
    // Concurrent first callers wait here until the pointer is set; if building throws, a later
    // call tries again.
    std::call_once(once, [] {
        httpClientInstance = buildSharedClient(registry::processSettings(), systemClock(), processEnvironment(),
                                               makeWinHttpTransport(systemClock()))
                                 .release();
    });
    return *httpClientInstance;
}

}  // namespace qo::client
