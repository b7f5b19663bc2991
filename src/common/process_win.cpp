#include "common/process.h"

#include <algorithm>
#include <string>

#include "common/child_output_pipe_win.h"
#include "common/command_line_quoting.h"
#include "common/process_start_win.h"
#include "common/wide.h"

namespace qo {
namespace {

// How long the reader rests when neither pipe holds anything and the
// program still runs.
constexpr std::chrono::milliseconds kIdleReadPause{10};

// What both pipes hold now; the number of bytes taken.
Result<std::size_t> takeAvailable(ChildOutputPipe& output, ChildOutputPipe& error, ProgramRun& run) {
    QO_ASSIGN_OR_RETURN(const std::size_t fromOutput, output.takeAvailable(run.standardOutput, kMaxProgramOutputBytes));
    QO_ASSIGN_OR_RETURN(const std::size_t fromError, error.takeAvailable(run.standardError, kMaxProgramOutputBytes));
    return fromOutput + fromError;
}

// Reads both pipes while the program runs, so that it never waits on a full
// pipe, until it ends or its bound passes. What it wrote before its end is in
// the pipes by then and is taken once more; a writer that outlives it (a
// grandchild holding the write end) is not waited for.
Result<std::uint32_t> collectUntilExit(HANDLE process, ChildOutputPipe& output, ChildOutputPipe& error,
                                       ProgramRun& run, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        Result<std::size_t> taken = takeAvailable(output, error, run);
        if (!taken) {
            endProcess(process);
            return std::move(taken).error();
        }
        if (ended) return exitCodeOf(process);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) {
            // Unless it ended on its own meanwhile, and its output is taken next round.
            QO_TRY(endOverdue(process, bound));
            continue;
        }
        if (*taken == 0) WaitForSingleObject(process, static_cast<DWORD>(std::min(left, kIdleReadPause).count()));
    }
}

class WindowsProgramLauncher final : public ProgramLauncher {
public:
    Result<ProgramRun> run(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) override {
        QO_ASSIGN_OR_RETURN(const UniqueFileHandle input, openNullDevice());
        QO_ASSIGN_OR_RETURN(ChildOutputPipe output, ChildOutputPipe::create("standard output"));
        QO_ASSIGN_OR_RETURN(ChildOutputPipe error, ChildOutputPipe::create("standard error"));
        ProcessStart start;
        start.program = toWide(program);
        start.commandLine = toWide(commandLine(program, arguments));
        start.creationFlags = CREATE_NO_WINDOW;
        start.standardHandles = StandardHandles{input.get(), output.writeEnd(), error.writeEnd()};
        QO_ASSIGN_OR_RETURN(const StartedProcess started, startProcess(start));
        output.closeWriteEnd();
        error.closeWriteEnd();
        ProgramRun run;
        QO_ASSIGN_OR_RETURN(run.exitCode, collectUntilExit(started.process.get(), output, error, run, bound));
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
