#include <windows.h>
#include <winevt.h>

#include "common/system_library.h"
#include "common/windows_error.h"
#include "eventlog/channel_enum.h"
#include "eventlog/channels.h"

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

Result<Wevtapi> bindWevtapi() {
    Result<SystemLibrary> library = SystemLibrary::load("wevtapi.dll");
    if (!library) return std::move(library).error();
    Result<EvtOpenChannelEnumFn> open = library->function<EvtOpenChannelEnumFn>("EvtOpenChannelEnum");
    if (!open) return std::move(open).error();
    Result<EvtNextChannelPathFn> next = library->function<EvtNextChannelPathFn>("EvtNextChannelPath");
    if (!next) return std::move(next).error();
    Result<EvtCloseFn> close = library->function<EvtCloseFn>("EvtClose");
    if (!close) return std::move(close).error();
    return Wevtapi{std::move(*library), *open, *next, *close};
}

const Result<Wevtapi>& wevtapi() {
    static const Result<Wevtapi> bound = bindWevtapi();
    return bound;
}

class SystemEvtApi final : public EvtApi {
public:
    explicit SystemEvtApi(const Wevtapi& api) : api_(api) {}

    Result<EvtHandle> openChannelEnum() override {
        const EVT_HANDLE enumeration = api_.openChannelEnum(nullptr, 0);
        if (enumeration != nullptr) return EvtHandle{enumeration};
        const DWORD code = GetLastError();
        // Wine's stub fails this way; the system's "completed successfully"
        // text would read as a success in the status report.
        if (code == ERROR_SUCCESS) return Error("EvtOpenChannelEnum returned no handle and no error code");
        return systemError(code);
    }

    Outcome nextChannelPath(EvtHandle enumeration, std::span<std::byte> buffer, std::uint32_t& used) override {
        DWORD units = 0;
        const BOOL ok = api_.nextChannelPath(enumeration, static_cast<DWORD>(buffer.size() / 2),
                                             buffer.empty() ? nullptr : reinterpret_cast<LPWSTR>(buffer.data()),
                                             &units);
        used = units;
        if (!ok) return lastSystemError();
        return {};
    }

    void close(EvtHandle handle) override { api_.close(handle); }

private:
    const Wevtapi& api_;
};

}  // namespace

Result<std::vector<std::string>> EnumerateChannels() {
    const Result<Wevtapi>& api = wevtapi();
    if (!api) return api.error();
    SystemEvtApi systemApi(*api);
    return EnumerateChannels(systemApi);
}

}  // namespace qo::eventlog
