// The system's side of discovery: SRV lookups through DnsQuery_W, the health
// check's connection through Winsock, and the world the process's host
// provider is built from.
#pragma once

#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "dns/host_provider.h"
#include "dns/srv.h"

namespace qo::dns {

// Records of "_service._protocol.domain" in answer order; aliases are not followed.
Result<std::vector<SRV>> lookupSRV(const std::string& service, const std::string& protocol, const std::string& domain);

// Connects to "host:port" ("tcp" or "udp") within `timeout`, then closes.
Outcome dialWithTimeout(const std::string& network, const std::string& address, Duration timeout);

// The settings store, the machine's domain chain, DnsQuery_W, Winsock, the
// system clock and a random source seeded anew: what GetQuorvaneHost uses.
ProviderWorld systemProviderWorld();

}  // namespace qo::dns
