/*
 * Adapts the three dispatcher calls to the Windows service API, turning its C callbacks into calls
 * of std::function objects. The service's function reaches its callback through a global pointer,
 * the control handler through the context pointer given at registration. runDispatcher must be
 * under way before a handler is registered or a status set, since both need the service's task
 * that it starts.
 */
#include <windows.h>

#include "common/wide.h"
#include "common/windows_error.h"
#include "service/failure_guard.h"
#include "service/service_dispatcher.h"

namespace qo::service {
namespace {

// ServiceMain receives no context: the function of the one running
// dispatcher is found here. Set before the dispatcher starts the service's
// task, cleared after it has returned.
ServiceDispatcher::ServiceMain* runningServiceMain = nullptr;

void WINAPI windowsServiceMain(DWORD argc, LPWSTR* argv) {
    guarded([&] {
        // Copied before any other work: runDispatcher may return once stopped is reported, and its
        // parameter dies then, while this thread is still inside the call.
        const ServiceDispatcher::ServiceMain serviceMain = *runningServiceMain;
        std::vector<std::string> args;
        for (DWORD i = 0; i < argc; ++i) args.push_back(fromWide(argv[i]));
        serviceMain(args);
    });
}

// Each control is answered with NO_ERROR, whatever the handler does with it. No guard stands here,
// so the handler must keep its own exceptions from reaching Windows.
DWORD WINAPI windowsControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context) {
    (*static_cast<ServiceDispatcher::ControlHandler*>(context))(control, eventType,
                                                                reinterpret_cast<std::uintptr_t>(eventData));
    return NO_ERROR;
}

class WindowsServiceDispatcher final : public ServiceDispatcher {
public:
    Outcome runDispatcher(const std::string& name, ServiceMain serviceMain) override {
        std::wstring wideName = toWide(name);
        // The table takes a writable name, hence the local string, and ends at the null entry.
        SERVICE_TABLE_ENTRYW table[] = {{wideName.data(), &windowsServiceMain}, {nullptr, nullptr}};
        runningServiceMain = &serviceMain;
        const BOOL connected = StartServiceCtrlDispatcherW(table);
        runningServiceMain = nullptr;
        if (!connected) return lastSystemError();
        return {};
    }

    // Windows keeps the address of `handler` as the context, so the object must stay in place
    // until the dispatcher returns.
    Result<StatusHandle> registerControlHandler(const std::string& name, ControlHandler& handler) override {
        const SERVICE_STATUS_HANDLE handle =
            RegisterServiceCtrlHandlerExW(toWide(name).c_str(), &windowsControlHandler, &handler);
        if (handle == nullptr) return lastSystemError();
        return reinterpret_cast<StatusHandle>(handle);
    }

    Outcome setStatus(StatusHandle handle, const ServiceStatus& status) override {
        SERVICE_STATUS windowsStatus{};
        windowsStatus.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        windowsStatus.dwCurrentState = status.currentState;
        windowsStatus.dwControlsAccepted = status.controlsAccepted;
        windowsStatus.dwWin32ExitCode = status.win32ExitCode;
        windowsStatus.dwServiceSpecificExitCode = status.serviceSpecificExitCode;
        windowsStatus.dwCheckPoint = status.checkPoint;
        windowsStatus.dwWaitHint = status.waitHint;
        if (!SetServiceStatus(reinterpret_cast<SERVICE_STATUS_HANDLE>(handle), &windowsStatus)) {
            return lastSystemError();
        }
        return {};
    }
};

}  // namespace

ServiceDispatcher& windowsServiceDispatcher() {
    // Leaked on purpose, so no destructor runs at process exit while a service thread may still be
    // using it.
    static WindowsServiceDispatcher& dispatcher = *new WindowsServiceDispatcher;
    return dispatcher;
}

}  // namespace qo::service
