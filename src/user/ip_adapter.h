// The network adapter records as the system lays them out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qo::user {

// The leading fields of the system's IP_ADAPTER_ADDRESSES record (x64
// layout) up to the DNS suffix, the last field read here.
struct IPAdapterAddresses {
    std::uint32_t Length;
    std::uint32_t IfIndex;
    IPAdapterAddresses* Next;
    char* AdapterName;
    void* FirstUnicastAddress;
    void* FirstAnycastAddress;
    void* FirstMulticastAddress;
    void* FirstDnsServerAddress;
    char16_t* DnsSuffix;
};

// The records in chain order, with the buffer they live in.
class AdapterList {
public:
    // The buffer's storage comes from operator new, aligned for any record.
    explicit AdapterList(std::vector<std::byte> buffer);
    AdapterList(AdapterList&&) = default;
    AdapterList& operator=(AdapterList&&) = default;
    // The records point into the buffer: a copy would point into another's.
    AdapterList(const AdapterList&) = delete;
    AdapterList& operator=(const AdapterList&) = delete;

    const std::vector<const IPAdapterAddresses*>& records() const { return records_; }

private:
    std::vector<std::byte> buffer_;
    std::vector<const IPAdapterAddresses*> records_;
};

}  // namespace qo::user
