// installed_service_probe: what the service control manager holds for one
// service, for the installer test (test_package.py).
//
//   installed_service_probe.exe SERVICE
//     writes "name=value" lines to standard output: type, start, account,
//     binary, description and state, as Windows numbers them; or the single
//     line "missing" when no such service exists.
//
// Exits with 0, with 1 after a failure (reported on standard error), or with
// 2 for a command line it does not take.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/wide.h"
#include "common/win_handles.h"

namespace {

// The bytes as they are: MinGW's text mode would turn "\n" into "\r\n".
void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const char* step) {
    std::fprintf(stderr, "installed_service_probe: %s failed with %lu\n", step, GetLastError());
    return 1;
}

std::string line(const char* name, const std::string& value) {
    return std::string(name) + "=" + value + "\n";
}

std::string text(const wchar_t* value) {
    return value ? qo::fromWide(value) : std::string();
}

// The "ask the size, then ask again" of the QueryServiceConfig functions.
template <typename Query>
bool queryInto(std::vector<BYTE>& buffer, Query query) {
    DWORD needed = 0;
    if (query(nullptr, 0, &needed)) return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(needed);
    return query(buffer.data(), needed, &needed);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installed_service_probe.exe SERVICE\n");
        return 2;
    }
    qo::UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return fail("OpenSCManagerW");
    qo::UniqueServiceHandle service(
        OpenServiceW(manager.get(), argv[1], SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    if (!service) {
        if (GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) return fail("OpenServiceW");
        writeOut("missing\n");
        return 0;
    }

    std::vector<BYTE> config;
    if (!queryInto(config, [&](BYTE* data, DWORD size, DWORD* needed) {
            return QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(data), size, needed);
        })) {
        return fail("QueryServiceConfigW");
    }
    const auto* settings = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(config.data());

    std::vector<BYTE> description;
    if (!queryInto(description, [&](BYTE* data, DWORD size, DWORD* needed) {
            return QueryServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, data, size, needed);
        })) {
        return fail("QueryServiceConfig2W");
    }

    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                              sizeof status, &needed)) {
        return fail("QueryServiceStatusEx");
    }

    writeOut(line("type", std::to_string(settings->dwServiceType)) +
             line("start", std::to_string(settings->dwStartType)) +
             line("account", text(settings->lpServiceStartName)) +
             line("binary", text(settings->lpBinaryPathName)) +
             line("description",
                  text(reinterpret_cast<const SERVICE_DESCRIPTIONW*>(description.data())->lpDescription)) +
             line("state", std::to_string(status.dwCurrentState)));
    return 0;
}
