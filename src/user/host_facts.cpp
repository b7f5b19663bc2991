/*
 * Reads names and adapter records whose size is not known beforehand: each query hands growToFit a
 * callback that reports either a fit or the size needed. Host name and adapter list failures go
 * back to the caller as errors. The domain and the DNS suffix turn failures into an empty string,
 * with a debug message except where the domain merely kept outgrowing its buffer.
 */
#include <cstddef>
#include <utility>
#include <vector>

#include "common/grow_to_fit.h"
#include "common/utf.h"
#include "logger/logger.h"
#include "user/host_api.h"

namespace qo::user {
namespace {

// Room for 63 characters and the terminating zero on the first call.
constexpr std::uint32_t kHostnameStartUnits = 64;
// One unit holds just the terminating zero, so a non-empty domain needs the second attempt: for 11
// characters the first call reports 12 units needed.
constexpr std::uint32_t kDomainStartUnits = 1;
constexpr int kDomainAttempts = 2;
constexpr std::uint32_t kAdapterBufferStartBytes = 15000;
constexpr std::uint16_t addressFamilyAfUnspec = 0;

bool isSystemError(const Outcome& outcome, unsigned long code) {
    return !outcome && holdsSystemError(outcome.error(), code);
}

// GetComputerNameExW through growToFit: a refusal other than "more data, and
// this much" is the call's own error.
Result<std::u16string> computerName(HostApi& api, std::uint32_t nameFormat, std::uint32_t firstUnits,
                                    int attempts) {
    const auto ask = [&](std::u16string& buffer) -> Result<Fill> {
        auto size = static_cast<std::uint32_t>(buffer.size());
        Outcome status = api.getComputerNameEx(nameFormat, buffer, size);
        // On success the size leaves out the terminating zero, so it is the length of the name,
        // not of the buffer.
        if (status) return Fill{.fits = true, .size = size};
        // Only a larger size is worth another call. With 64 units offered, a report of 80 asks for
        // more, while a report of 64 returns the call's error.
        if (!isSystemError(status, kErrorMoreData) || size <= buffer.size()) return std::move(status).error();
        return Fill{.fits = false, .size = size};
    };
    return growToFit<std::u16string>(firstUnits, ask, attempts);
}

}  // namespace

Result<std::string> GetHostname(HostApi& api) {
    QO_ASSIGN_OR_RETURN(const std::u16string name,
                        computerName(api, kComputerNamePhysicalDnsHostname, kHostnameStartUnits, kGrowToFitAttempts));
    return utf16ToUtf8(name);
}

std::string GetDomain(HostApi& api, std::uint32_t nameFormat) {
    const Result<std::u16string> domain = computerName(api, nameFormat, kDomainStartUnits, kDomainAttempts);
    if (domain) return utf16ToUtf8(*domain);
    // A name that grew between the two attempts ends in silence.
    if (domain.error().is<KeptGrowingError>() || holdsSystemError(domain.error(), kErrorMoreData)) return "";
    logger::Debug("Error: Unable user domain: " + domain.error().message());
    return "";
}

Result<AdapterList> getAdaptersAddresses(HostApi& api, std::uint16_t addressFamily, std::uint32_t GAAFlags) {
    // Asked again at the size an ERROR_BUFFER_OVERFLOW reports; a report that
    // does not grow the buffer is the call's own error.
    const auto ask = [&](std::vector<std::byte>& buffer) -> Result<Fill> {
        auto size = static_cast<std::uint32_t>(buffer.size());
        Outcome status = api.getAdaptersAddresses(addressFamily, GAAFlags, buffer, size);
        // The whole buffer counts as filled, unlike the name above: the records end at a null
        // Next, not at a byte count.
        if (status) return Fill{.fits = true, .size = buffer.size()};
        if (!isSystemError(status, kErrorBufferOverflow) || size <= buffer.size()) return std::move(status).error();
        return Fill{.fits = false, .size = size};
    };
    QO_ASSIGN_OR_RETURN(std::vector<std::byte> buffer,
                        growToFit<std::vector<std::byte>>(kAdapterBufferStartBytes, ask));
    return AdapterList(std::move(buffer));
}

std::string FindIPAdaptersDNSSuffix(HostApi& api) {
    const Result<AdapterList> adapters = getAdaptersAddresses(api, addressFamilyAfUnspec, 0);
    if (!adapters) {
        logger::Debug("Error: Unable to obtain ip adapter addresses: " + adapters.error().message());
        return "";
    }
    for (const IPAdapterAddresses* adapter : adapters->records()) {
        if (adapter->DnsSuffix != nullptr && adapter->DnsSuffix[0] != u'\0') {
            return utf16ToUtf8(adapter->DnsSuffix);
        }
    }
    return "";
}

// The Next links are absolute addresses into the storage the system filled. Moving the vector
// keeps that storage, so the links and the collected pointers stay valid. The walk starts at the
// first byte and must read buffer_, as the parameter has been moved from.
AdapterList::AdapterList(std::vector<std::byte> buffer) : buffer_(std::move(buffer)) {
    for (auto* record = reinterpret_cast<const IPAdapterAddresses*>(buffer_.data()); record != nullptr;
         record = record->Next) {
        records_.push_back(record);
    }
}

}  // namespace qo::user
