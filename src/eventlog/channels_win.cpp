/*
 * Implements the event log interface over wevtapi.dll, whose functions are bound at run time.
 * Opening an enumeration triggers the binding and reports its failure; reading and closing rely on
 * that having succeeded, so they may be called only with a handle that an open returned.
 */
#include <windows.h>
#include <winevt.h>

#include "common/system_library.h"
#include "common/windows_error.h"
#include "eventlog/channel_enum.h"

namespace qo::eventlog {
namespace {

using EvtOpenChannelEnumFn = decltype(&::EvtOpenChannelEnum);
using EvtNextChannelPathFn = decltype(&::EvtNextChannelPath);
using EvtCloseFn = decltype(&::EvtClose);

// wevtapi.dll and its three functions, bound on first use and kept.
struct Wevtapi {
    SystemLibrary library;
    EvtOpenChannelEnumFn openChannelEnum;
    EvtNextChannelPathFn nextChannelPath;
    EvtCloseFn close;
};

// All three functions are needed, so the first one that cannot be bound fails the whole binding
// with its error.
Result<Wevtapi> bindWevtapi() {
    Result<SystemLibrary> library = SystemLibrary::load("wevtapi.dll");
    if (!library) return std::move(library).error();
    Result<EvtOpenChannelEnumFn> open = library->function<EvtOpenChannelEnumFn>("EvtOpenChannelEnum");
    if (!open) return std::move(open).error();
    Result<EvtNextChannelPathFn> next = library->function<EvtNextChannelPathFn>("EvtNextChannelPath");
    if (!next) return std::move(next).error();
    Result<EvtCloseFn> close = library->function<EvtCloseFn>("EvtClose");
    if (!close) return std::move(close).error();
    // The library travels with the function pointers because they are valid only while it stays
    // loaded.
    return Wevtapi{std::move(*library), *open, *next, *close};
}

const Result<Wevtapi>& wevtapi() {
    // The static is initialized once, even with concurrent first callers. A failed binding is kept
    // as well and is not tried again in this process.
    static const Result<Wevtapi> bound = bindWevtapi();
    return bound;
}

class SystemEvtApi final : public EvtApi {
public:
    Result<EvtHandle> openChannelEnum() override {
        const Result<Wevtapi>& api = wevtapi();
        if (!api) return api.error();
        const EVT_HANDLE enumeration = api->openChannelEnum(nullptr, 0);
        if (enumeration != nullptr) return EvtHandle{enumeration};
        // The error code is read right after the failed call, before another system call can
        // overwrite it.
        const DWORD code = GetLastError();
        // Wine's stub fails this way; the system's "completed successfully"
        // text would read as a success in the status report.
        if (code == ERROR_SUCCESS) return Error("EvtOpenChannelEnum returned no handle and no error code");
        return systemError(code);
    }

    Outcome nextChannelPath(EvtHandle enumeration, std::span<std::byte> buffer, std::uint32_t& used) override {
        DWORD units = 0;
        // The API counts UTF-16 units, not bytes: a buffer of 128 bytes is passed as 64. An empty
        // one is passed as size 0 with a null pointer, which asks for the needed size.
        const BOOL ok = bound().nextChannelPath(enumeration, static_cast<DWORD>(buffer.size() / 2),
                                                buffer.empty() ? nullptr : reinterpret_cast<LPWSTR>(buffer.data()),
                                                &units);
        // The count is handed out even when the call fails, since a buffer that is too small is
        // reported as a failure and the caller needs the size to grow it.
        used = units;
        if (!ok) return lastSystemError();
        return {};
    }

    void close(EvtHandle handle) override { bound().close(handle); }

private:
    // Only an open enumeration is read or closed, and the open bound them.
    static const Wevtapi& bound() { return *wevtapi(); }
};

}  // namespace

EvtApi& systemEvtApi() {
    // The object is allocated and not deleted, so the reference stays valid for code that still
    // runs during process exit.
    static SystemEvtApi& api = *new SystemEvtApi;
    return api;
}

}  // namespace qo::eventlog
