// The process's shared client as the programs build it, in one function that
// tests call with fakes.
#pragma once

#include <memory>

#include "client/client.h"
#include "registry/settings_store.h"

namespace qo::client {

// Certificate verification and the pinned CA hashes as `settings` reads them
// now, and never again (pins that cannot be used are said in an error entry,
// and fail every request); the production limits; the proxy from
// `environment`.
std::unique_ptr<Client> buildSharedClient(registry::SettingsStore& settings, Clock& clock, Environment environment,
                                          std::unique_ptr<Transport> transport);

}  // namespace qo::client
