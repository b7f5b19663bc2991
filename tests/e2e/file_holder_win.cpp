// Holds a file open as another process would, and writes "held" to standard
// output once it does; lets it go when its standard input ends.
//   lock FILE: as a second updater holds the updater's lock: no sharing at
//              all, the file made if missing and deleted when closed;
//   read FILE: a reader that shares reading only, so the file can be run
//              but neither renamed nor replaced.
//
// Usage: file_holder.exe lock|read FILE
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "common/win_handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    if (!lock && std::wcscmp(argv[1], L"read") != 0) return 2;
    const qo::UniqueFileHandle file(
        lock ? CreateFileW(argv[2], GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr)
             : CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!file) return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
