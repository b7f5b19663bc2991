/*
 * Writes messages to the Application event log and registers the sources they appear under.
 * registerSource creates the source's registry key and fills in the values it lacks, while open
 * obtains a handle for a source name and returns an object that reports through it. The two share
 * no state, and open does not look at the registration. windowsEventLog hands out one instance for
 * the whole process.
 */
#include <string>

#include "common/reg_key.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "logger/windows_event_log.h"

namespace qo::logger {
namespace {

constexpr char kApplicationLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";
// Shows event identifier 1 with the insertion string as its whole text.
constexpr char kMessageFile[] = "%SystemRoot%\\System32\\EventCreate.exe";
// The bits 1 | 2 | 4 = 7, the same three types that nativeType returns.
constexpr DWORD kTypesSupported = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
constexpr DWORD kEventId = 1;

WORD nativeType(EventType type) {
    switch (type) {
        case EventType::Information: return EVENTLOG_INFORMATION_TYPE;
        case EventType::Warning: return EVENTLOG_WARNING_TYPE;
        case EventType::Error: return EVENTLOG_ERROR_TYPE;
    }
    // Reached by a value that no case names; it is logged as an error rather than dropped.
    return EVENTLOG_ERROR_TYPE;
}

class WindowsEventSource final : public EventSource {
public:
    explicit WindowsEventSource(UniqueEventSource handle) : handle_(std::move(handle)) {}

    Outcome report(EventType type, const std::string& message) override {
        const std::wstring text = toWide(message);
        // ReportEventW takes an array of string pointers. The single entry borrows the buffer of
        // `text`, which therefore has to live until the call returns.
        const wchar_t* strings[] = {text.c_str()};
        if (!ReportEventW(handle_.get(), nativeType(type), 0, kEventId, nullptr, 1, 0, strings, nullptr)) {
            return lastSystemError();
        }
        return {};
    }

private:
    UniqueEventSource handle_;
};

// One registry value and how to write it. The lambdas in the table capture nothing, so they
// convert to this plain function pointer and the table can be constexpr.
struct SourceValue {
    const char* name;
    Outcome (*write)(RegKey& key, const char* name);
};

// The registration's values, in the order they are written.
constexpr SourceValue kSourceValues[] = {
    {"CustomSource", [](RegKey& key, const char* name) { return key.writeNumber(name, 1); }},
    {"EventMessageFile", [](RegKey& key, const char* name) { return key.writeExpandText(name, kMessageFile); }},
    {"TypesSupported", [](RegKey& key, const char* name) { return key.writeNumber(name, kTypesSupported); }},
};

// Separates a missing value (false) from a read that failed (an error), so that registerSource
// does not write over a value it merely could not read.
Result<bool> hasValue(const RegKey& key, const char* name) {
    const Result<RegValue> value = key.read(name);
    if (value) return true;
    if (holdsSystemError(value.error(), ERROR_FILE_NOT_FOUND)) return false;
    return value.error();
}

class WindowsEventLog final : public EventLog {
public:
    Result<std::unique_ptr<EventSource>> open(const std::string& sourceName) override {
        UniqueEventSource handle(RegisterEventSourceW(nullptr, toWide(sourceName).c_str()));
        if (!handle) return lastSystemError();
        return std::make_unique<WindowsEventSource>(std::move(handle));
    }

    // A registration that a failure left half-made is completed; values that
    // are there, an administrator's changes included, stay as they are.
    Outcome registerSource(const std::string& sourceName) override {
        QO_ASSIGN_OR_RETURN(const RegKey application,
                            RegKey::open(HKEY_LOCAL_MACHINE, kApplicationLogKey, KEY_CREATE_SUB_KEY));
        // The two rights match the loop below: hasValue queries, and the write functions set.
        QO_ASSIGN_OR_RETURN(CreatedRegKey source,
                            RegKey::create(application.get(), sourceName, KEY_QUERY_VALUE | KEY_SET_VALUE));
        // Stays true only if all three values were found. With CustomSource present and the other
        // two missing, those two are written and the call succeeds; a second call then finds all
        // three and returns the error.
        bool alreadyComplete = true;
        for (const SourceValue& value : kSourceValues) {
            QO_ASSIGN_OR_RETURN(const bool present, hasValue(source.key, value.name));
            if (present) continue;
            alreadyComplete = false;
            QO_TRY(value.write(source.key, value.name));
        }
        if (alreadyComplete) return qo::Error(sourceName + " registry key already exists");
        return {};
    }
};

}  // namespace

EventLog& windowsEventLog() {
    // Made on first use and never deleted, so no static destructor can take it away from code that
    // still logs.
    static WindowsEventLog& eventLog = *new WindowsEventLog;
    return eventLog;
}

}  // namespace qo::logger
