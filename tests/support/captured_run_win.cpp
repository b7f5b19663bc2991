#include <windows.h>

#include <utility>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "support/captured_run.h"
#include "support/command_line.h"

namespace qo::testing {
namespace {

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// A temporary file the child inherits; it disappears with its last handle.
Result<UniqueFileHandle> temporaryFile() {
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, dir) == 0 || GetTempFileNameW(dir, L"qo", 0, name) == 0) {
        return Error::wrap("temporary file", lastSystemError());
    }
    SECURITY_ATTRIBUTES attributes = inheritable();
    UniqueFileHandle file(CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) return Error::wrap("temporary file", lastSystemError());
    return file;
}

Result<UniqueFileHandle> nullInput() {
    SECURITY_ATTRIBUTES attributes = inheritable();
    UniqueFileHandle file(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                      OPEN_EXISTING, 0, nullptr));
    if (!file) return Error::wrap("NUL", lastSystemError());
    return file;
}

Result<std::string> readAll(HANDLE file) {
    if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return Error::wrap("rewinding output", lastSystemError());
    }
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

}  // namespace

Result<CapturedRun> runCaptured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds bound) {
    auto input = nullInput();
    if (!input) return std::move(input).error();
    auto output = temporaryFile();
    if (!output) return std::move(output).error();
    auto error = temporaryFile();
    if (!error) return std::move(error).error();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input->get();
    startup.hStdOutput = output->get();
    startup.hStdError = error->get();
    std::wstring line = toWide(commandLine(fromWide(program.wstring()), arguments));
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
        return Error::wrap("CreateProcessW " + fromWide(program.wstring()), lastSystemError());
    }
    const UniqueKernelHandle process(info.hProcess);
    const UniqueKernelHandle thread(info.hThread);

    if (WaitForSingleObject(process.get(), static_cast<DWORD>(bound.count())) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return Error("program " + fromWide(program.wstring()) + " did not end in time");
    }
    CapturedRun run;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) return Error::wrap("GetExitCodeProcess", lastSystemError());
    run.exitCode = exitCode;
    auto out = readAll(output->get());
    if (!out) return std::move(out).error();
    auto err = readAll(error->get());
    if (!err) return std::move(err).error();
    run.standardOutput = std::move(*out);
    run.standardError = std::move(*err);
    return run;
}

}  // namespace qo::testing
