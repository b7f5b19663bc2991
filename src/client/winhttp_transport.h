// The client's transport over WinHTTP (Windows build only).
#pragma once

#include <memory>

#include "client/transport.h"
#include "common/clock.h"

namespace qo::client {

// Waits for WinHTTP through `clock`, so a request ends at its own limits.
std::unique_ptr<Transport> makeWinHttpTransport(Clock& clock);

}  // namespace qo::client
