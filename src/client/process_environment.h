// The proxy settings of the process environment (Windows build only).
#pragma once

#include "client/proxy.h"

namespace qo::client {

// HTTPS_PROXY, HTTP_PROXY and NO_PROXY (either case) as they are now.
Environment processEnvironment();

}  // namespace qo::client
