#include <utility>
#include <vector>

#include "common/utf.h"
#include "logger/logger.h"
#include "user/host_api.h"

namespace qo::user {
namespace {

constexpr std::uint32_t kHostnameStartUnits = 64;
constexpr std::uint32_t kDomainStartUnits = 1;
constexpr int kDomainAttempts = 2;
constexpr std::uint32_t kAdapterBufferStartBytes = 15000;
constexpr std::uint16_t addressFamilyAfUnspec = 0;

bool isSystemError(const Outcome& outcome, unsigned long code) {
    return !outcome && holdsSystemError(outcome.error(), code);
}

std::string textOf(const std::u16string& buffer, std::uint32_t units) {
    return utf16ToUtf8(std::u16string_view(buffer).substr(0, units));
}

}  // namespace

Result<std::string> GetHostname(HostApi& api) {
    std::u16string buffer(kHostnameStartUnits, u'\0');
    for (;;) {
        auto size = static_cast<std::uint32_t>(buffer.size());
        Outcome status = api.getComputerNameEx(kComputerNamePhysicalDnsHostname, buffer, size);
        if (status) return textOf(buffer, size);
        if (!isSystemError(status, kErrorMoreData) || size <= buffer.size()) return std::move(status).error();
        buffer.resize(size);
    }
}

std::string GetDomain(HostApi& api, std::uint32_t nameFormat) {
    std::u16string buffer(kDomainStartUnits, u'\0');
    for (int attempt = 1; attempt <= kDomainAttempts; ++attempt) {
        auto size = static_cast<std::uint32_t>(buffer.size());
        Outcome status = api.getComputerNameEx(nameFormat, buffer, size);
        if (status) return textOf(buffer, size);
        if (!isSystemError(status, kErrorMoreData)) {
            logger::Debug("Error: Unable user domain: " + status.error().message());
            return "";
        }
        buffer.assign(size, u'\0');
    }
    // The name grew between the two calls.
    return "";
}

Result<AdapterList> getAdaptersAddresses(HostApi& api, std::uint16_t addressFamily, std::uint32_t GAAFlags) {
    std::uint32_t size = kAdapterBufferStartBytes;
    for (;;) {
        const std::uint32_t offered = size;
        std::vector<std::uint64_t> buffer((offered + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
        Outcome status = api.getAdaptersAddresses(addressFamily, GAAFlags,
                                                 std::as_writable_bytes(std::span(buffer)).first(offered), size);
        if (status) return AdapterList(std::move(buffer));
        if (!isSystemError(status, kErrorBufferOverflow) || size <= offered) return std::move(status).error();
    }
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

AdapterList::AdapterList(std::vector<std::uint64_t> buffer) : buffer_(std::move(buffer)) {
    for (auto* record = reinterpret_cast<const IPAdapterAddresses*>(buffer_.data()); record != nullptr;
         record = record->Next) {
        records_.push_back(record);
    }
}

}  // namespace qo::user
