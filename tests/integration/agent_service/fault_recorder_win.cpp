// Stands in for the debugger that Windows (and Wine) start when a process
// faults, through the AeDebug entry "Debugger" = "fault_recorder.exe %ld %ld
// <log>". It appends the faulting process's id to the log and returns
// without attaching, so the process then ends with its fault's code.
#include <windows.h>

#include <string>

#include "common/wide.h"
#include "common/win_handles.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    qo::UniqueFileHandle log(CreateFileW(argv[3], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) return 1;
    const std::string line = "process " + qo::fromWide(argv[1]) + " faulted\n";
    DWORD written = 0;
    return WriteFile(log.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ? 0 : 1;
}
