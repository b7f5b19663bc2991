// Starting a test program with exactly the command line, working directory
// and environment a test chooses, as Windows would start it from elsewhere.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace qo::testing {

struct ProgramStart {
    std::filesystem::path program;
    // Passed as it is: its first argument need not name `program`.
    std::wstring commandLine;
    std::filesystem::path workingDir;
    // "NAME=value" entries set for the child on top of this process's
    // environment.
    std::vector<std::wstring> environment;
};

// Runs the program to its end; its exit code.
Result<unsigned long> runProgram(const ProgramStart& start);

}  // namespace qo::testing
