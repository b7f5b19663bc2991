// The installed updater of the end-to-end tests: it replaces nothing and
// only leaves "updater-ran.txt" beside itself, holding its command line, so
// that a test sees that the agent started it and with what.
#include <windows.h>

#include <string>

#include "common/wide.h"
#include "common/win_handles.h"

int wmain() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return 1;
    path.resize(path.rfind(L'\\', length) + 1);
    path += L"updater-ran.txt";
    const qo::UniqueFileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    const std::string line = qo::fromWide(GetCommandLineW()) + "\n";
    DWORD written = 0;
    if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return 1;
    return written == line.size() ? 0 : 1;
}
