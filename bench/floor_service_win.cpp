// qo-bench-floor-service.exe URL: the second baseline of `make bench`, the
// floor of the agent's job. Shaped like the do-nothing service, it first does
// once what no HTTPS agent that checks signatures can avoid: one request to
// URL with WinHTTP and one Authenticode check of its own executable with
// WinVerifyTrust. Then it waits on one event like the other. Either step
// failing stops it with that error, so a floor that did not do the job is
// never measured.
#include <windows.h>

#include <string>
#include <vector>

#include "common/win_handles.h"

namespace {

// Not const: the dispatcher table takes a mutable string.
wchar_t serviceName[] = L"qo-bench-floor";

SERVICE_STATUS_HANDLE statusHandle = nullptr;
qo::UniqueKernelHandle stopRequested;
std::wstring url;

void report(DWORD state, DWORD exitCode = NO_ERROR) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = state == SERVICE_START_PENDING ? 30000 : 0;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI control(DWORD code, DWORD, void*, void*) {
    switch (code) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            report(SERVICE_STOP_PENDING);
            SetEvent(stopRequested.get());
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
        default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

DWORD lastErrorOr(BOOL done) { return done ? NO_ERROR : GetLastError(); }

// One GET of the whole body; anything but 200 counts as a failure.
DWORD fetch() {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return GetLastError();
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);

    const qo::UniqueWinHttpHandle session(WinHttpOpen(L"qo-bench-floor", WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return GetLastError();
    const qo::UniqueWinHttpHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return GetLastError();
    const qo::UniqueWinHttpHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                             WINHTTP_FLAG_SECURE));
    if (!request) return GetLastError();
    if (const DWORD failed = lastErrorOr(WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0))) {
        return failed;
    }
    if (const DWORD failed = lastErrorOr(WinHttpReceiveResponse(request.get(), nullptr))) return failed;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return GetLastError();
    }
    if (status != 200) return ERROR_BAD_NET_RESP;
    std::vector<char> buffer(4096);
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
            return GetLastError();
        }
        if (read == 0) return NO_ERROR;
    }
}

// The whole chain up to a trusted root, as the agent checks what it runs.
DWORD verifyOwnSignature() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length == path.size()) return ERROR_BAD_PATHNAME;
    path.resize(length);

    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = path.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    // No state is kept, so there is none to close.
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwUIContext = WTD_UICONTEXT_EXECUTE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    return static_cast<DWORD>(WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data));
}

void WINAPI serviceMain(DWORD, wchar_t**) {
    statusHandle = RegisterServiceCtrlHandlerExW(serviceName, &control, nullptr);
    if (statusHandle == nullptr) return;
    stopRequested.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopRequested) {
        report(SERVICE_STOPPED, GetLastError());
        return;
    }
    report(SERVICE_START_PENDING);
    DWORD failed = fetch();
    if (failed == NO_ERROR) failed = verifyOwnSignature();
    if (failed != NO_ERROR) {
        report(SERVICE_STOPPED, failed);
        return;
    }
    report(SERVICE_RUNNING);
    WaitForSingleObject(stopRequested.get(), INFINITE);
    report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    url = argv[1];
    const SERVICE_TABLE_ENTRYW table[] = {{serviceName, &serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
