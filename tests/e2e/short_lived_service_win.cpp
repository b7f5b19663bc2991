// A new agent that does not stay running: it registers as the service it
// is started as, reports running, and after a few seconds reports itself
// stopped with an error and ends, as a program that gives up soon after
// its start would. A stop request ends it at once, without the error.
// Wine's service manager, unlike Windows', keeps a service whose process
// died without a word running: the stop is said.
#include <windows.h>

#include "common/win_handles.h"

namespace {

constexpr DWORD kRunningMs = 2000;

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;

constexpr DWORD kGaveUp = 3;

void report(DWORD state, DWORD serviceExitCode = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = serviceExitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = serviceExitCode;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control == SERVICE_CONTROL_STOP) SetEvent(stopRequested);
    return NO_ERROR;
}

void WINAPI serviceMain(DWORD, LPWSTR* argv) {
    statusHandle = RegisterServiceCtrlHandlerExW(argv[0], handler, nullptr);
    if (statusHandle == nullptr) return;
    report(SERVICE_RUNNING);
    const bool stopRequestedInTime = WaitForSingleObject(stopRequested, kRunningMs) == WAIT_OBJECT_0;
    report(SERVICE_STOPPED, stopRequestedInTime ? 0 : kGaveUp);
}

}  // namespace

int wmain() {
    const qo::UniqueKernelHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stop) return 1;
    stopRequested = stop.get();
    wchar_t name[] = L"";
    const SERVICE_TABLE_ENTRYW table[] = {{name, serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
