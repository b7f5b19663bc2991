// The one place a process is created (Windows build only): what the launcher
// and the test helpers share, so that every start gets the same handle rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo {

struct StandardHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

struct ProcessStart {
    std::wstring program;
    // As the child reads it; its first word need not name `program`.
    std::wstring commandLine;
    DWORD creationFlags = 0;
    // Inheritable handles the child gets as its standard handles, and the
    // only handles it inherits. Without them it inherits none.
    std::optional<StandardHandles> standardHandles;
    bool hidden = false;
    // A block of "NAME=value" strings; null: this process's environment.
    const wchar_t* environment = nullptr;
    // Null: this process's working directory.
    const wchar_t* workingDir = nullptr;
};

struct StartedProcess {
    UniqueKernelHandle process;
    UniqueKernelHandle thread;
};

// CreateProcessW; its failure is the system's error alone.
Result<StartedProcess> startProcess(const ProcessStart& start);

// The null device, opened for reading and writing, inheritable.
Result<UniqueFileHandle> openNullDevice();

// Waits for the process to end and gives its exit code. One still running
// after `bound` is ended (ProgramTimedOutError).
Result<std::uint32_t> awaitExit(HANDLE process, std::chrono::milliseconds bound);

// Ends a process whose `bound` has passed (ProgramTimedOutError); the exit
// code of one that ended on its own meanwhile.
Result<std::uint32_t> endOverdue(HANDLE process, std::chrono::milliseconds bound);

// Ends the process and waits a moment for it to be gone.
void endProcess(HANDLE process);

// The exit code of a process that has ended.
Result<std::uint32_t> exitCodeOf(HANDLE process);

}  // namespace qo
