// Running a program to its end and collecting what it wrote. Output goes
// through temporary files, not pipes: under Wine, background processes
// inherit a pipe and keep it open, so a read would hang after the exit.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace qo::testing {

struct CapturedRun {
    unsigned long exitCode = 0;
    std::string standardOutput;  // byte for byte
    std::string standardError;
};

// Runs `program` with `arguments` (each quoted so that the child sees it
// unchanged) and no standard input. Fails if it cannot be started or is
// still running after `bound`, in which case it is terminated.
Result<CapturedRun> runCaptured(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds bound = std::chrono::seconds(60));

}  // namespace qo::testing
