#include <windows.h>
#include <tlhelp32.h>

#include <string>

#include "common/grow_to_fit.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "service/service_host.h"

namespace qo::service {
namespace {

Result<DWORD> parentProcessId() {
    UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return lastSystemError();
    PROCESSENTRY32W entry{};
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
    // The call does not say how much it needs: offer twice as much each time.
    return growToFit<std::wstring>(MAX_PATH, [&](std::wstring& path) -> Result<Fill> {
        auto size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return Fill{.size = size};
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return lastSystemError();
        return Fill{.fits = false, .size = path.size() * 2};
    });
}

Result<std::wstring> servicesExePath() {
    QO_ASSIGN_OR_RETURN(const std::wstring directory,
                        growToFit<std::wstring>(MAX_PATH, [](std::wstring& buffer) -> Result<Fill> {
                            const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
                            if (length == 0) return lastSystemError();
                            // Too small: the length asked for counts the final null.
                            if (length >= buffer.size()) return Fill{.fits = false, .size = length};
                            return Fill{.size = length};
                        }));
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
    return CompareStringOrdinal(parentPath->c_str(), -1, manager->c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace qo::service
