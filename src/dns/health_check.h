// The health check of SRV targets: a host name that answers a connection to
// port 443 within 2 seconds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "dns/discovery.h"

namespace qo::dns {

constexpr std::uint16_t remoteServerAPIPort = 443;
constexpr auto dialTimeout = std::chrono::seconds(2);

// Connects to "host:port" over network "tcp" or "udp" and closes at once.
using Dial = std::function<Outcome(const std::string& network, const std::string& address, Duration timeout)>;

HealthCheck createHealthChecker(Dial dial);

}  // namespace qo::dns
