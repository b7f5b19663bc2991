/*
 * Starts processes, waits for them within a bound and ends those that overrun it. startProcess()
 * turns a ProcessStart into the CreateProcessW call and, when standard handles are given, attaches
 * a list that limits inheritance to them. awaitExit() waits and hands a process that is still
 * running to endOverdue(), which also allows for one that ends by itself at the last moment. Exit
 * codes are read only after a wait has shown the end.
 */
#include "common/process_start_win.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/process.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// TerminateProcess only begins the end; the process is gone a moment later.
constexpr DWORD kEndAfterTerminateMs = 5000;
constexpr UINT kExitCodeOfAnEndedProgram = 1;

// A negative bound becomes 0, which checks the process without waiting.
DWORD waitMilliseconds(std::chrono::milliseconds bound) {
    // INFINITE would lift the bound: a longer one waits 49 days instead.
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(bound.count(), 0, INFINITE - 1));
}

// The child inherits only the listed handles: an inheritable handle that
// another thread made for its own child at the same moment stays out.
struct InheritedHandleList {
    // The attribute list refers to this array rather than copying it, so the array must stay
    // unchanged until CreateProcessW has run.
    std::vector<HANDLE> handles;
    std::vector<std::byte> storage;
    // Declared after storage so that it is destroyed first, while the memory it points into still
    // exists.
    UniqueProcThreadAttributeList attributes;
};

// Needs list.handles filled beforehand. The list holds a single attribute, the handles to inherit.
Outcome limitInheritance(InheritedHandleList& list) {
    SIZE_T size = 0;
    // This call is expected to fail: with no buffer it only reports the size needed.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list.storage.resize(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.storage.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return lastSystemError();
    // Taken over only once initialized, so the owner does not clean up a list that was never set
    // up.
    list.attributes.reset(attributes);
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, list.handles.data(),
                                   list.handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return lastSystemError();
    }
    return {};
}

// Windows refuses a handle list that names a handle twice.
std::vector<HANDLE> distinct(const StandardHandles& standard) {
    // The same null device for all three streams leaves one entry. Sorting first brings equal
    // handles together, as std::unique drops only neighbours.
    std::vector<HANDLE> handles{standard.input, standard.output, standard.error};
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    return handles;
}

}  // namespace

// Call this only once the process has ended: a running one reports 259 (STILL_ACTIVE), which looks
// like an ordinary exit code.
Result<std::uint32_t> exitCodeOf(HANDLE process) {
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode)) {
        return Error::wrap("Could not read the program's exit code", lastSystemError());
    }
    return static_cast<std::uint32_t>(exitCode);
}

Result<StartedProcess> startProcess(const ProcessStart& start) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    DWORD flags = start.creationFlags;
    if (start.environment != nullptr) flags |= CREATE_UNICODE_ENVIRONMENT;
    if (start.hidden) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    InheritedHandleList inherited;
    if (start.standardHandles) {
        startup.StartupInfo.dwFlags |= STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = start.standardHandles->input;
        startup.StartupInfo.hStdOutput = start.standardHandles->output;
        startup.StartupInfo.hStdError = start.standardHandles->error;
        inherited.handles = distinct(*start.standardHandles);
        QO_TRY(limitInheritance(inherited));
        // The larger size, the attribute list and the flag belong together: Windows reads the
        // extended part only when the flag is set.
        startup.StartupInfo.cb = sizeof startup;
        startup.lpAttributeList = inherited.attributes.get();
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    // CreateProcessW may write into the command line it is given.
    std::wstring commandLine = start.commandLine;
    PROCESS_INFORMATION info{};
    // Inheritance is switched on only along with the handle list. Without standard handles it is
    // off, and the child inherits none.
    if (!CreateProcessW(start.program.c_str(), commandLine.data(), nullptr, nullptr,
                        start.standardHandles.has_value(), flags, const_cast<wchar_t*>(start.environment),
                        start.workingDir, &startup.StartupInfo, &info)) {
        return lastSystemError();
    }
    return StartedProcess{UniqueKernelHandle(info.hProcess), UniqueKernelHandle(info.hThread)};
}

Result<UniqueFileHandle> openNullDevice() {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Opened for both directions so that one handle can serve as input and as output.
    UniqueFileHandle device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!device) return Error::wrap("Could not open the null device", lastSystemError());
    return device;
}

Result<std::uint32_t> awaitExit(HANDLE process, std::chrono::milliseconds bound) {
    const DWORD waited = WaitForSingleObject(process, waitMilliseconds(bound));
    if (waited == WAIT_OBJECT_0) return exitCodeOf(process);
    if (waited != WAIT_TIMEOUT) return Error::wrap("Could not wait for the program", lastSystemError());
    return endOverdue(process, bound);
}

void endProcess(HANDLE process) {
    // The wait is skipped when the termination fails, since the process might then run on for the
    // full five seconds.
    if (TerminateProcess(process, kExitCodeOfAnEndedProgram)) WaitForSingleObject(process, kEndAfterTerminateMs);
}

Result<std::uint32_t> endOverdue(HANDLE process, std::chrono::milliseconds bound) {
    const std::string overdue = "The program did not end within " + std::to_string(bound.count()) + " ms";
    if (!TerminateProcess(process, kExitCodeOfAnEndedProgram)) {
        // Read before the wait below, which could replace the thread's last error.
        const Error cause = lastSystemError();
        // It may have ended on its own just after the bound.
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return exitCodeOf(process);
        return Error::of(ProgramTimedOutError(), overdue + " and could not be ended: " + cause.message(), cause);
    }
    // The wait is bounded and its result ignored: the run has timed out either way.
    WaitForSingleObject(process, kEndAfterTerminateMs);
    return Error::of(ProgramTimedOutError(), overdue + " and was ended");
}

}  // namespace qo
