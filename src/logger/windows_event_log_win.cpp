#include <windows.h>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "logger/windows_event_log.h"

#undef ERROR

namespace qo::logger {
namespace {

constexpr wchar_t kApplicationLogKey[] = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
// Shows event identifier 1 with the insertion string as its whole text.
constexpr wchar_t kMessageFile[] = L"%SystemRoot%\\System32\\EventCreate.exe";
constexpr DWORD kTypesSupported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
constexpr DWORD kEventId = 1;

WORD nativeType(EventType type) {
    switch (type) {
        case EventType::Information: return EVENTLOG_INFORMATION_TYPE;
        case EventType::Warning: return EVENTLOG_WARNING_TYPE;
        case EventType::Error: return EVENTLOG_ERROR_TYPE;
    }
    return EVENTLOG_ERROR_TYPE;
}

class WindowsEventSource final : public EventSource {
public:
    explicit WindowsEventSource(UniqueEventSource handle) : handle_(std::move(handle)) {}

    Outcome report(EventType type, const std::string& message) override {
        const std::wstring text = toWide(message);
        const wchar_t* strings[] = {text.c_str()};
        if (!ReportEventW(handle_.get(), nativeType(type), 0, kEventId, nullptr, 1, 0, strings, nullptr)) {
            return lastSystemError();
        }
        return {};
    }

private:
    UniqueEventSource handle_;
};

Outcome setValue(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
    const LSTATUS rc = RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    if (rc != ERROR_SUCCESS) return systemError(rc);
    return {};
}

Outcome setDword(HKEY key, const wchar_t* name, DWORD value) {
    return setValue(key, name, REG_DWORD, &value, sizeof value);
}

class WindowsEventLog final : public EventLog {
public:
    Result<std::unique_ptr<EventSource>> open(const std::string& sourceName) override {
        UniqueEventSource handle(RegisterEventSourceW(nullptr, toWide(sourceName).c_str()));
        if (!handle) return lastSystemError();
        return std::make_unique<WindowsEventSource>(std::move(handle));
    }

    Outcome registerSource(const std::string& sourceName) override {
        UniqueRegKey application;
        LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kApplicationLogKey, 0, KEY_CREATE_SUB_KEY, application.put());
        if (rc != ERROR_SUCCESS) return systemError(rc);

        UniqueRegKey source;
        DWORD disposition = 0;
        rc = RegCreateKeyExW(application.get(), toWide(sourceName).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_SET_VALUE, nullptr, source.put(), &disposition);
        if (rc != ERROR_SUCCESS) return systemError(rc);
        if (disposition == REG_OPENED_EXISTING_KEY) {
            return qo::Error(sourceName + " registry key already exists");
        }

        if (Outcome s = setDword(source.get(), L"CustomSource", 1); !s) return s;
        if (Outcome s = setValue(source.get(), L"EventMessageFile", REG_EXPAND_SZ, kMessageFile, sizeof kMessageFile);
            !s) {
            return s;
        }
        return setDword(source.get(), L"TypesSupported", kTypesSupported);
    }
};

}  // namespace

EventLog& windowsEventLog() {
    static WindowsEventLog eventLog;
    return eventLog;
}

}  // namespace qo::logger
