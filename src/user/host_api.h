// Facts about this machine, read fresh from the system on every call, over
// the two system calls they are read with, so that tests can play the
// system's side, buffer sizes and refusals included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/result.h"
#include "user/ip_adapter.h"

namespace qo::user {

inline constexpr std::uint32_t kComputerNamePhysicalDnsHostname = 5;
// The COMPUTER_NAME_FORMAT of the machine's DNS domain.
inline constexpr std::uint32_t ComputerNameDNSDomain = 2;
inline constexpr unsigned long kErrorBufferOverflow = 111;
inline constexpr unsigned long kErrorMoreData = 234;

class HostApi {
public:
    virtual ~HostApi() = default;
    // GetComputerNameExW: `size` holds the buffer's units; afterwards the
    // units written (without the zero) or, on ERROR_MORE_DATA, those needed.
    virtual Outcome getComputerNameEx(std::uint32_t nameFormat, std::span<char16_t> buffer, std::uint32_t& size) = 0;
    // GetAdaptersAddresses: `size` holds the buffer's bytes; on
    // ERROR_BUFFER_OVERFLOW afterwards the bytes needed.
    virtual Outcome getAdaptersAddresses(std::uint16_t addressFamily, std::uint32_t flags, std::span<std::byte> buffer,
                                        std::uint32_t& size) = 0;
};

// The system's calls (Windows build); they hold no state.
HostApi& systemHostApi();

// The DNS host name of the physical computer.
Result<std::string> GetHostname(HostApi& api);
// The computer name in `nameFormat`; empty when there is none or on failure.
std::string GetDomain(HostApi& api, std::uint32_t nameFormat);
Result<AdapterList> getAdaptersAddresses(HostApi& api, std::uint16_t addressFamily, std::uint32_t GAAFlags);
// The first non-empty DNS suffix of the network adapters; empty when there
// is none or on failure.
std::string FindIPAdaptersDNSSuffix(HostApi& api);

}  // namespace qo::user
