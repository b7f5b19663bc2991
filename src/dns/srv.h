// One SRV record as discovery sees it, and the name helpers around it.
#pragma once

#include <cstdint>
#include <string>

namespace qo::dns {

struct SRV {
    std::string Target;  // absolute, ending in "."
    std::uint16_t Port = 0;
    std::uint16_t Priority = 0;
    std::uint16_t Weight = 0;
    std::uint32_t TTL = 0;
};

// "_service._protocol.domain", or the domain alone when both labels are empty.
std::string srvQueryName(const std::string& service, const std::string& protocol, const std::string& domain);

// The name with one "." appended unless it already ends in one.
std::string absDomainName(std::string name);

// The name without one trailing ".", if it has one.
std::string removeStringLastDot(std::string name);

}  // namespace qo::dns
