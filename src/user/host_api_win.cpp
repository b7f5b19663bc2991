/*
 * Passes the two HostApi calls on to Windows and turns their different ways of failing into an
 * Outcome. GetComputerNameExW is looked up at run time through a binding shared by all callers,
 * while GetAdaptersAddresses is called directly. Both write the size back even on failure, since
 * callers grow their buffer by it.
 */
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstddef>

#include "common/system_library.h"
#include "common/windows_error.h"
#include "user/host_api.h"

namespace qo::user {
namespace {

// Records written by the system are read through IPAdapterAddresses, so the two fields in use must
// sit at the system's own offsets.
static_assert(offsetof(IPAdapterAddresses, Next) == offsetof(IP_ADAPTER_ADDRESSES, Next));
static_assert(offsetof(IPAdapterAddresses, DnsSuffix) == offsetof(IP_ADAPTER_ADDRESSES, DnsSuffix));
static_assert(kComputerNamePhysicalDnsHostname == ComputerNamePhysicalDnsHostname);
static_assert(ComputerNameDNSDomain == ComputerNameDnsDomain);

using GetComputerNameExWFn = decltype(&::GetComputerNameExW);

// kernel32.dll's GetComputerNameExW, bound on first use and kept.
struct Kernel32 {
    SystemLibrary library;
    GetComputerNameExWFn getComputerNameEx;
};

// The library travels with the function pointer, which is usable only while the module stays
// loaded.
Result<Kernel32> bindKernel32() {
    Result<SystemLibrary> library = SystemLibrary::load("kernel32.dll");
    if (!library) return std::move(library).error();
    Result<GetComputerNameExWFn> function = library->function<GetComputerNameExWFn>("GetComputerNameExW");
    if (!function) return std::move(function).error();
    return Kernel32{std::move(*library), *function};
}

const Result<Kernel32>& kernel32() {
    // A failed binding is kept too: later calls return the same error without trying again.
    static const Result<Kernel32> bound = bindKernel32();
    return bound;
}

class SystemHostApi final : public HostApi {
public:
    Outcome getComputerNameEx(std::uint32_t nameFormat, std::span<char16_t> buffer, std::uint32_t& size) override {
        const Result<Kernel32>& api = kernel32();
        if (!api) return api.error();
        DWORD units = size;
        const BOOL ok = api->getComputerNameEx(static_cast<COMPUTER_NAME_FORMAT>(nameFormat),
                                               reinterpret_cast<wchar_t*>(buffer.data()), &units);
        // Stored before the failure check, because on ERROR_MORE_DATA it holds the units needed.
        size = units;
        if (!ok) return lastSystemError();
        return {};
    }

    Outcome getAdaptersAddresses(std::uint16_t addressFamily, std::uint32_t flags, std::span<std::byte> buffer,
                                std::uint32_t& size) override {
        ULONG bytes = size;
        const ULONG code = GetAdaptersAddresses(addressFamily, flags, nullptr,
                                                reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &bytes);
        size = bytes;
        // The code is the call's return value; the thread's last error is not consulted here.
        if (code != ERROR_SUCCESS) return systemError(code);
        return {};
    }
};

}  // namespace

HostApi& systemHostApi() {
    static SystemHostApi& api = *new SystemHostApi;
    return api;
}

}  // namespace qo::user
