#include "common/process.h"

#include <string>

#include "common/command_line_quoting.h"
#include "common/process_start_win.h"
#include "common/temp_dir.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// A file the child writes into, gone with its last handle. Not a pipe:
// under Wine, background processes inherit a pipe and keep it open, so a
// read would hang after the child has ended.
Result<UniqueFileHandle> outputFile() {
    const Result<std::string> dir = temporaryDirectory();
    if (!dir) return Error::wrap("Could not make a file for the program's output", dir.error());
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(toWide(*dir).c_str(), L"qo", 0, name) == 0) {
        return Error::wrap("Could not make a file for the program's output", lastSystemError());
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Shared with no one: the child writes through the handle it inherits.
    UniqueFileHandle file(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file) {
        const Error cause = lastSystemError();
        DeleteFileW(name);
        return Error::wrap("Could not make a file for the program's output", cause);
    }
    return file;
}

Result<std::string> readOutput(HANDLE file, const std::string& stream) {
    const std::string context = "Could not read the program's " + stream;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return Error::wrap(context, lastSystemError());
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxProgramOutputBytes) {
        return Error::of(ProgramOutputTooLargeError(), "The program wrote more than " +
                                                           std::to_string(kMaxProgramOutputBytes) + " bytes to its " +
                                                           stream);
    }
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return Error::wrap(context, lastSystemError());
    std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        DWORD read = 0;
        if (!ReadFile(file, text.data() + filled, static_cast<DWORD>(text.size() - filled), &read, nullptr)) {
            return Error::wrap(context, lastSystemError());
        }
        if (read == 0) break;
        filled += read;
    }
    text.resize(filled);
    return text;
}

class WindowsProgramLauncher final : public ProgramLauncher {
public:
    Result<ProgramRun> run(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) override {
        QO_ASSIGN_OR_RETURN(const UniqueFileHandle input, openNullDevice());
        QO_ASSIGN_OR_RETURN(const UniqueFileHandle output, outputFile());
        QO_ASSIGN_OR_RETURN(const UniqueFileHandle error, outputFile());
        ProcessStart start;
        start.program = toWide(program);
        start.commandLine = toWide(commandLine(program, arguments));
        start.creationFlags = CREATE_NO_WINDOW;
        start.standardHandles = StandardHandles{input.get(), output.get(), error.get()};
        QO_ASSIGN_OR_RETURN(const StartedProcess started, startProcess(start));
        ProgramRun run;
        QO_ASSIGN_OR_RETURN(run.exitCode, awaitExit(started.process.get(), bound));
        QO_ASSIGN_OR_RETURN(run.standardOutput, readOutput(output.get(), "standard output"));
        QO_ASSIGN_OR_RETURN(run.standardError, readOutput(error.get(), "standard error"));
        return run;
    }

    Outcome startDetached(const std::string& program) override {
        QO_ASSIGN_OR_RETURN(const UniqueFileHandle nullDevice, openNullDevice());
        ProcessStart start;
        start.program = toWide(program);
        start.commandLine = toWide(commandLine(program, {}));
        start.creationFlags = CREATE_NO_WINDOW;
        start.standardHandles = StandardHandles{nullDevice.get(), nullDevice.get(), nullDevice.get()};
        start.hidden = true;
        QO_TRY(startProcess(start));
        return {};
    }
};

}  // namespace

ProgramLauncher& systemProgramLauncher() {
    // Never destroyed: a task may still start a program while the process ends.
    static ProgramLauncher* const launcher = new WindowsProgramLauncher();
    return *launcher;
}

}  // namespace qo
