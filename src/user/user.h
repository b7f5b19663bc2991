// Facts about this machine, read fresh from the system on every call.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace qo::user {

// The COMPUTER_NAME_FORMAT of the machine's DNS domain.
inline constexpr std::uint32_t ComputerNameDNSDomain = 2;

// The DNS host name of the physical computer.
Result<std::string> GetHostname();

// The computer name in `nameFormat`; empty when there is none or on failure.
std::string GetDomain(std::uint32_t nameFormat);

// The first non-empty DNS suffix of the network adapters; empty when there
// is none or on failure.
std::string FindIPAdaptersDNSSuffix();

}  // namespace qo::user
