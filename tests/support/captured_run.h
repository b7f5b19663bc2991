// Running a program to its end and collecting what it wrote, through the
// product's own launcher (see common/process.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process.h"
#include "common/result.h"

namespace qo::testing {

using CapturedRun = ProgramRun;

// Runs `program` with `arguments` and no standard input. Fails, naming the
// program, if it cannot be started or is still running after `bound`, in
// which case it is ended.
Result<CapturedRun> runCaptured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace qo::testing
