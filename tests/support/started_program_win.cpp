/*
 * Runs a child process to its end with an environment merged from this process's block and the
 * test's own entries. The merged block and the directory text are built first, then the process is
 * started, awaited under a fixed bound, and its exit code returned. A failed start or wait comes
 * back as an error, never as an exit code.
 */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "common/process_start_win.h"
#include "common/win_handles.h"
#include "support/started_program_win.h"

namespace qo::testing {
namespace {

constexpr std::chrono::seconds kProgramBound{60};

// The search for '=' starts at index 1 because Windows keeps per-drive entries whose names begin
// with it: "=C:=C:\work" gives "=C:", and "Path=x" gives "Path".
std::wstring nameOf(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

// This process's environment block with the entries set on top.
std::vector<wchar_t> environmentBlock(const std::vector<std::wstring>& entries) {
    std::vector<std::wstring> lines = entries;
    const UniqueEnvironmentStrings current(GetEnvironmentStringsW());
    for (const wchar_t* entry = current.get(); entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring line(entry);
        const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::wstring& set) {
            // Windows treats variable names without regard to case, so an entry "PATH=x" must
            // displace an inherited "Path=y".
            return _wcsicmp(nameOf(set).c_str(), nameOf(line).c_str()) == 0;
        });
        if (!replaced) lines.push_back(line);
    }
    std::vector<wchar_t> block;
    // The extra element copied is each string's NUL, and one more NUL closes the block: "A=1" and
    // "B=2" take 4 + 4 + 1 = 9 characters.
    for (const std::wstring& line : lines) block.insert(block.end(), line.c_str(), line.c_str() + line.size() + 1);
    block.push_back(L'\0');
    return block;
}

}  // namespace

Result<unsigned long> runProgram(const ProgramStart& start) {
    // The process start holds bare pointers into this block and workingDir, so both must stay
    // alive and unchanged until startProcess returns.
    const std::vector<wchar_t> environment = environmentBlock(start.environment);
    const std::wstring workingDir = start.workingDir.wstring();
    ProcessStart process;
    process.program = start.program.wstring();
    process.commandLine = start.commandLine;
    process.environment = environment.data();
    process.workingDir = workingDir.c_str();
    QO_ASSIGN_OR_RETURN(const StartedProcess started, startProcess(process));
    QO_ASSIGN_OR_RETURN(const std::uint32_t exitCode, awaitExit(started.process.get(), kProgramBound));
    return static_cast<unsigned long>(exitCode);
}

}  // namespace qo::testing
