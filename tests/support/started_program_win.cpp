#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/started_program_win.h"

namespace qo::testing {
namespace {


constexpr DWORD kProgramTimeoutMs = 60000;

std::wstring nameOf(const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); }

// This process's environment block with the entries set on top.
std::vector<wchar_t> environmentBlock(const std::vector<std::wstring>& entries) {
    std::vector<std::wstring> lines = entries;
    const UniqueEnvironmentStrings current(GetEnvironmentStringsW());
    for (const wchar_t* entry = current.get(); entry != nullptr && *entry != L'\0';
         entry += std::wcslen(entry) + 1) {
        const std::wstring line(entry);
        const bool replaced = std::any_of(entries.begin(), entries.end(), [&](const std::wstring& set) {
            return _wcsicmp(nameOf(set).c_str(), nameOf(line).c_str()) == 0;
        });
        if (!replaced) lines.push_back(line);
    }
    std::vector<wchar_t> block;
    for (const std::wstring& line : lines) block.insert(block.end(), line.c_str(), line.c_str() + line.size() + 1);
    block.push_back(L'\0');
    return block;
}

}  // namespace

Result<unsigned long> runProgram(const ProgramStart& start) {
    std::wstring commandLine = start.commandLine;
    std::vector<wchar_t> environment = environmentBlock(start.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(start.program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(), start.workingDir.wstring().c_str(), &startup,
                        &info)) {
        return Error::wrap("CreateProcessW", lastSystemError());
    }
    const UniqueKernelHandle process(info.hProcess);
    const UniqueKernelHandle thread(info.hThread);
    if (WaitForSingleObject(process.get(), kProgramTimeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return Error("the program did not end in time");
    }
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) return lastSystemError();
    return static_cast<unsigned long>(exitCode);
}

}  // namespace qo::testing
