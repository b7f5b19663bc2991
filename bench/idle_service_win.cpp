// qo-bench-idle-service.exe: the baseline of `make bench`, a Windows service
// that does nothing. It connects to the service control manager, reports
// running, accepts stop and shutdown, and waits on one event until then, so
// that what the agent costs beyond it is the agent's own.
#include <windows.h>

#include "common/win_handles.h"

namespace {

// Not const: the dispatcher table takes a mutable string.
wchar_t serviceName[] = L"qo-bench-idle";

SERVICE_STATUS_HANDLE statusHandle = nullptr;
qo::UniqueKernelHandle stopRequested;

void report(DWORD state) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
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

void WINAPI serviceMain(DWORD, wchar_t**) {
    statusHandle = RegisterServiceCtrlHandlerExW(serviceName, &control, nullptr);
    if (statusHandle == nullptr) return;
    stopRequested.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!stopRequested) {
        report(SERVICE_STOPPED);
        return;
    }
    report(SERVICE_RUNNING);
    WaitForSingleObject(stopRequested.get(), INFINITE);
    report(SERVICE_STOPPED);
}

}  // namespace

int wmain() {
    const SERVICE_TABLE_ENTRYW table[] = {{serviceName, &serviceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
