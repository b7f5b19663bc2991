// The service control manager of the local machine through advapi32.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <string>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "servicecontrol/service_manager.h"

namespace qo::servicecontrol {
namespace {

// The designators must keep the order in which ServiceStatus declares its fields, or this does not
// compile.
ServiceStatus fromStatusProcess(const SERVICE_STATUS_PROCESS& status) {
    return ServiceStatus{
        .serviceType = status.dwServiceType,
        .currentState = status.dwCurrentState,
        .controlsAccepted = status.dwControlsAccepted,
        .win32ExitCode = status.dwWin32ExitCode,
        .serviceSpecificExitCode = status.dwServiceSpecificExitCode,
        .checkPoint = status.dwCheckPoint,
        .waitHint = status.dwWaitHint,
        .processId = status.dwProcessId,
        .serviceFlags = status.dwServiceFlags,
    };
}

// Each method makes one system call on the handle and, when that fails, reads the last error at
// once, before another call can overwrite it.
class Win32Service final : public ServiceHandle {
public:
    explicit Win32Service(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

    Result<ServiceStatus> queryStatus() override {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        // This information level fills a structure of fixed size, so one call is enough. The call
        // requires `needed`, though its value is not used.
        if (!QueryServiceStatusEx(handle_.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                  sizeof status, &needed)) {
            return lastSystemError();
        }
        return fromStatusProcess(status);
    }

    Outcome start() override {
        // Success means that the start was accepted; the service may still be in the start-pending
        // state when this returns.
        if (!StartServiceW(handle_.get(), 0, nullptr)) return lastSystemError();
        return {};
    }

    Result<ServiceStatus> control(std::uint32_t cmd) override {
        // SERVICE_STATUS_PROCESS begins with the SERVICE_STATUS that the call
        // fills; the rest stays zero.
        static_assert(offsetof(SERVICE_STATUS_PROCESS, dwWaitHint) == offsetof(SERVICE_STATUS, dwWaitHint));
        SERVICE_STATUS_PROCESS status{};
        if (!::ControlService(handle_.get(), cmd, reinterpret_cast<SERVICE_STATUS*>(&status))) {
            return lastSystemError();
        }
        // processId and serviceFlags are therefore 0 in this result; a caller that needs them has
        // to use queryStatus.
        return fromStatusProcess(status);
    }

private:
    UniqueServiceHandle handle_;
};

class Win32Connection final : public ManagerConnection {
public:
    explicit Win32Connection(UniqueServiceHandle handle) : handle_(std::move(handle)) {}

    Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name) override {
        // One handle has to serve query, start and control, so all rights are requested together.
        // An account that lacks one of them is refused here, even if it only wants to read the
        // status.
        UniqueServiceHandle service(OpenServiceW(handle_.get(), toWide(name).c_str(), SERVICE_ALL_ACCESS));
        if (!service) return lastSystemError();
        return std::make_unique<Win32Service>(std::move(service));
    }

private:
    UniqueServiceHandle handle_;
};

class Win32ServiceControlManager final : public ServiceControlManager {
public:
    Result<std::unique_ptr<ManagerConnection>> connect() override {
        // The two nulls select the local machine and its default service database. Full access
        // normally takes an elevated process, so without it even a status query ends here.
        UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return lastSystemError();
        return std::make_unique<Win32Connection>(std::move(manager));
    }
};

}  // namespace

// The object is created on the first call, once even if several threads arrive together, and every
// call returns that same object.
ServiceControlManager& systemServiceControlManager() {
    // Never destroyed: a task may still reach a service while the process ends.
    static ServiceControlManager* const manager = new Win32ServiceControlManager();
    return *manager;
}

}  // namespace qo::servicecontrol
