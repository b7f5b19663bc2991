/*
 * Runs one service under the service control manager and tells whether that manager started this
 * process. Run publishes a Host and blocks in the dispatcher, while Windows calls serviceMain on
 * another thread to register the control handler and drive the run loop. Controls pass from the
 * dispatcher's thread through the gate into the request queue; statuses go back through report(),
 * which remembers the last one so that each request can carry it. Detection compares the parent
 * process's image path with that of services.exe.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "service/request_gate.h"
#include "service/service_host.h"

namespace qo::service {
namespace {

// What the dispatcher's callbacks share for one run of the service.
struct Host {
    Host(std::wstring serviceName, OrchestratorService& serviceHandler)
        : name(std::move(serviceName)), handler(serviceHandler) {}

    std::wstring name;
    OrchestratorService& handler;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    std::mutex statusMutex;
    Status lastStatus;
    ChangeQueue requests;
    RequestGate gate{requests};
};

// ServiceMain receives no context, so the one running host is found here.
Host* runningHost = nullptr;

// Sending and remembering happen under one lock, so the remembered status follows the order of the
// reports. The exit codes are separate arguments and replace those in `status`.
void report(Host& host, const Status& status, DWORD win32ExitCode, DWORD serviceSpecificExitCode) {
    std::lock_guard lock(host.statusMutex);
    SERVICE_STATUS windowsStatus{};
    windowsStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    windowsStatus.dwCurrentState = status.State;
    windowsStatus.dwControlsAccepted = status.Accepts;
    windowsStatus.dwWin32ExitCode = win32ExitCode;
    windowsStatus.dwServiceSpecificExitCode = serviceSpecificExitCode;
    windowsStatus.dwCheckPoint = status.CheckPoint;
    windowsStatus.dwWaitHint = status.WaitHint;
    SetServiceStatus(host.statusHandle, &windowsStatus);
    host.lastStatus = status;
    host.lastStatus.Win32ExitCode = win32ExitCode;
    host.lastStatus.ServiceSpecificExitCode = serviceSpecificExitCode;
}

// Returns a copy so that the lock is released before the request is delivered. Delivery waits for
// the run loop, which may itself be in report(): holding the mutex that long would deadlock the
// two.
Status lastStatus(Host& host) {
    std::lock_guard lock(host.statusMutex);
    return host.lastStatus;
}

// Holds up the dispatcher's thread until the run loop takes the request or the gate closes.
DWORD WINAPI controlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
    Host& host = *static_cast<Host*>(context);
    host.gate.deliver(ChangeRequest{
        .Cmd = control,
        .EventType = eventType,
        .EventData = reinterpret_cast<std::uintptr_t>(eventData),
        .CurrentStatus = lastStatus(host),
        .Context = reinterpret_cast<std::uintptr_t>(context),
    });
    return NO_ERROR;
}

void WINAPI serviceMain(DWORD argc, LPWSTR* argv) {
    Host& host = *runningHost;
    // Must come before Execute, because report() needs this handle from the first status on.
    host.statusHandle = RegisterServiceCtrlHandlerExW(host.name.c_str(), &controlHandler, &host);
    if (host.statusHandle == nullptr) return;

    std::vector<std::string> args;
    for (DWORD i = 0; i < argc; ++i) args.push_back(fromWide(argv[i]));

    const ExitCode exit = host.handler.Execute(args, host.requests, [&host](const Status& status) {
        report(host, status, NO_ERROR, 0);
    });
    // Closed before stopped is reported, since a control still waiting for the finished run loop
    // would keep the dispatcher's thread from returning.
    host.gate.close();
    Status stopped{.State = services::kStopped};
    // A service-specific code of 3 goes out as ERROR_SERVICE_SPECIFIC_ERROR with 3 beside it; a
    // plain code of 5 goes out as 5 with 0 beside it.
    if (exit.ssec) {
        report(host, stopped, ERROR_SERVICE_SPECIFIC_ERROR, exit.code);
    } else {
        report(host, stopped, exit.code, 0);
    }
}

Result<DWORD> parentProcessId() {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return lastSystemError();
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    }
    return lastSystemError();
}

Result<std::wstring> processImagePath(DWORD processId) {
    UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process) return lastSystemError();
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // `size` goes in as the capacity and comes back as the length without the final null. A
        // path too long for 260 characters is tried again with 520, then 1040.
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) {
            path.resize(size);
            return path;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return lastSystemError();
        path.resize(path.size() * 2);
    }
}

Result<std::wstring> servicesExePath() {
    std::wstring directory(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(directory.data(), static_cast<UINT>(directory.size()));
    if (length == 0 || length >= directory.size()) return lastSystemError();
    directory.resize(length);
    return directory + L"\\services.exe";
}

}  // namespace

// The service control manager is services.exe in the system directory, and
// it starts every service process itself; Wine does the same.
Result<bool> IsWindowsService() {
    const Result<DWORD> parent = parentProcessId();
    if (!parent) return parent.error();
    const Result<std::wstring> parentPath = processImagePath(*parent);
    if (!parentPath) {
        // The console that started us may be gone already.
        if (holdsSystemError(parentPath.error(), ERROR_INVALID_PARAMETER)) return false;
        return parentPath.error();
    }
    const Result<std::wstring> manager = servicesExePath();
    if (!manager) return manager.error();
    // Ignores case by ordinal rules, independent of locale, so "C:\Windows" matches "c:\WINDOWS".
    // A failed comparison returns 0 and so counts as not equal.
    return CompareStringOrdinal(parentPath->c_str(), -1, manager->c_str(), -1, TRUE) == CSTR_EQUAL;
}

qo::Outcome Run(const std::string& name, OrchestratorService& handler) {
    Host host(toWide(name), handler);
    // Set before the dispatcher starts, because serviceMain reads it at once on its own thread.
    runningHost = &host;
    SERVICE_TABLE_ENTRYW table[] = {{host.name.data(), &serviceMain}, {nullptr, nullptr}};
    const BOOL connected = StartServiceCtrlDispatcherW(table);
    runningHost = nullptr;
    if (!connected) return lastSystemError();
    return {};
}

}  // namespace qo::service
