/*
 * Runs a program through the system launcher and puts "running" and its path before the launcher's
 * error, so a failed test names the program.
 */
#include "support/captured_run.h"

#include "common/wide.h"

namespace qo::testing {

Result<CapturedRun> runCaptured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds bound) {
    const std::string path = fromWide(program.wstring());
    Result<CapturedRun> run = systemProgramLauncher().run(path, arguments, bound);
    if (!run) return Error::wrap("running " + path, std::move(run).error());
    return run;
}

}  // namespace qo::testing
