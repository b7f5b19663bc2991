/*
 * Drives the Windows service manager by name, opening fresh handles for each operation and closing
 * them before it returns. Removal is the core: it stops the service, marks it for deletion, lets
 * go of its own handle and waits until the name is free. Installation begins with that same
 * removal, so it starts from a free name. TestService keeps only the name, and an empty name means
 * it has nothing to remove.
 */
#include <windows.h>

#include <thread>
#include <utility>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "support/test_service.h"

namespace qo::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPollInterval = 50ms;
constexpr auto kStopBound = 30s;

Result<UniqueServiceHandle> openManager() {
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return Error::wrap("OpenSCManagerW", lastSystemError());
    return manager;
}

Result<std::uint32_t> queryState(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed)) {
        return Error::wrap("QueryServiceStatusEx", lastSystemError());
    }
    return static_cast<std::uint32_t>(status.dwCurrentState);
}

// Sends stop whenever the service settles in a state that takes one, and
// waits through the pending states, until it is stopped.
Outcome stopAndWait(SC_HANDLE service) {
    // The bound covers the whole stop, pending states included, and uses the steady clock so that
    // a change of the system time cannot stretch or cut it.
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    for (;;) {
        auto state = queryState(service);
        if (!state) return std::move(state).error();
        // Tested ahead of the deadline, so a service found stopped on a late pass still counts as
        // success.
        if (*state == SERVICE_STOPPED) return {};
        if (std::chrono::steady_clock::now() > deadline) return Error("service did not stop in time");
        // A pending state is only waited on. A service still running on the next pass is sent stop
        // again.
        if (*state == SERVICE_RUNNING || *state == SERVICE_PAUSED) {
            SERVICE_STATUS status{};
            // The service can stop by itself between the query and this call; that error is let
            // through and the next pass reads the stopped state.
            if (!ControlService(service, SERVICE_CONTROL_STOP, &status) &&
                GetLastError() != ERROR_SERVICE_NOT_ACTIVE) {
                return Error::wrap("ControlService stop", lastSystemError());
            }
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

Result<TestService> TestService::install(const std::string& name, const std::filesystem::path& program,
                                         const std::string& arguments) {
    // The object is made only after installation succeeds, so a failed install leaves no
    // destructor to remove anything.
    if (auto installed = installService(name, program, arguments); !installed) return std::move(installed).error();
    return TestService(name);
}

Outcome installService(const std::string& name, const std::filesystem::path& program, const std::string& arguments) {
    // CreateServiceW refuses a name already in use, even by a service merely marked for deletion,
    // so the removal has to finish first.
    if (auto removed = removeService(name); !removed) return std::move(removed).error();
    auto manager = openManager();
    if (!manager) return std::move(manager).error();
    // The quotes keep a path with spaces in one piece: C:\a b\s.exe with arguments -x becomes
    // "C:\a b\s.exe" -x.
    std::wstring command = L"\"" + program.wstring() + L"\"";
    if (!arguments.empty()) command += L" " + toWide(arguments);
    const std::wstring wideName = toWide(name);
    // This registers the service without starting it. The handle closes on return, so it does not
    // hold up a later deletion.
    UniqueServiceHandle service(CreateServiceW(manager->get(), wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                    command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!service) return Error::wrap("CreateServiceW " + name, lastSystemError());
    return {};
}

// Exchanging leaves the source's name empty for certain, so its destructor does not remove the
// service that now belongs here.
TestService::TestService(TestService&& other) noexcept : name_(std::exchange(other.name_, {})) {}

TestService& TestService::operator=(TestService&& other) noexcept {
    // Without this test a self-move would remove the service it is meant to keep. Otherwise the
    // service held so far is removed before the new name is taken over.
    if (this != &other) {
        (void)remove();
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

TestService::~TestService() { (void)remove(); }

Outcome TestService::remove() {
    if (name_.empty()) return {};
    // The name is cleared before the attempt, so a second call or the destructor does nothing,
    // even when this removal fails.
    return removeService(std::exchange(name_, {}));
}

Outcome removeService(const std::string& name) {
    auto manager = openManager();
    if (!manager) return std::move(manager).error();
    UniqueServiceHandle service(OpenServiceW(manager->get(), toWide(name).c_str(), SERVICE_ALL_ACCESS));
    if (!service) {
        if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return {};
        return Error::wrap("OpenServiceW " + name, lastSystemError());
    }
    if (auto stopped = stopAndWait(service.get()); !stopped) {
        return Error::wrap("stopping " + name, std::move(stopped).error());
    }
    // A service already marked for deletion, by an earlier attempt for instance, is accepted here
    // and goes on to the wait below.
    if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
        return Error::wrap("DeleteService " + name, lastSystemError());
    }
    // Has to come before the wait: this handle alone would keep the service in existence until the
    // deadline.
    service.reset();
    // The manager drops a deleted service only once its last handle and
    // process are gone; until then the name cannot be installed again.
    const auto deadline = std::chrono::steady_clock::now() + kStopBound;
    // This wait has its own 30 seconds, apart from those allowed for stopping. Each probe handle
    // closes at the end of its pass, before the next open, so probing does not keep the service
    // alive.
    for (;;) {
        UniqueServiceHandle lingering(OpenServiceW(manager->get(), toWide(name).c_str(), SERVICE_QUERY_STATUS));
        if (!lingering && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return {};
        if (std::chrono::steady_clock::now() > deadline) return Error("service " + name + " stayed marked for delete");
        std::this_thread::sleep_for(kPollInterval);
    }
}

Result<std::uint32_t> serviceState(const std::string& name) {
    auto manager = openManager();
    if (!manager) return std::move(manager).error();
    UniqueServiceHandle service(OpenServiceW(manager->get(), toWide(name).c_str(), SERVICE_QUERY_STATUS));
    if (!service) return Error::wrap("OpenServiceW " + name, lastSystemError());
    return queryState(service.get());
}

Outcome waitForServiceState(const std::string& name, std::uint32_t state, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        auto current = serviceState(name);
        // A failed query, such as for a service that is not installed, ends the wait at once
        // instead of using up the bound.
        if (!current) return std::move(current).error();
        if (*current == state) return {};
        // The state is read at least once, even with a bound of zero. With 120 ms the reads fall
        // at about 0, 50, 100 and 150 ms, and the last one fails if the state still differs.
        if (std::chrono::steady_clock::now() > deadline) {
            return Error("service " + name + " stayed in state " + std::to_string(*current) +
                         " instead of reaching " + std::to_string(state));
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace qo::testing
