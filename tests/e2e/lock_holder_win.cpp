// Holds the updater's lock file as another process would: opened without
// sharing and deleted when closed. Writes "held" to standard output once it
// holds it, and lets it go when its standard input ends.
//
// Usage: lock_holder.exe LOCK_FILE
#include <windows.h>

#include <cstdio>

#include "common/win_handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    const qo::UniqueFileHandle lock(CreateFileW(argv[1], GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!lock) return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
