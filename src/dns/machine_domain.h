// The machine's DNS domain, in which discovery looks for the SRV record: the
// computer's own DNS domain, or else the first adapter's DNS suffix.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qo::dns {

// GetDomain of the host facts: the computer name in a format, empty if none.
using ComputerNameLookup = std::function<std::string(std::uint32_t nameFormat)>;
// FindIPAdaptersDNSSuffix of the host facts: empty if none.
using AdapterSuffixLookup = std::function<std::string()>;

// The suffix is asked only when the computer has no DNS domain.
std::string machineDomain(const ComputerNameLookup& getDomain, const AdapterSuffixLookup& adapterSuffix);

}  // namespace qo::dns
