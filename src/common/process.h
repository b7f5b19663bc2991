// Starting other programs: running one to its end and collecting what it
// wrote, and starting one that is left to itself. Callers take a
// ProgramLauncher so that tests can stand in for the system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace qo {

struct ProgramRun {
    std::uint32_t exitCode = 0;
    std::string standardOutput;  // byte for byte
    std::string standardError;   // byte for byte
};

// The program was still running when its time was up; it has been ended.
struct ProgramTimedOutError : ErrorKind {};

// More output than a run keeps.
struct ProgramOutputTooLargeError : ErrorKind {};

inline constexpr std::size_t kMaxProgramOutputBytes = 64 * 1024 * 1024;

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // Runs `program` (a path) with `arguments`, which reach it unchanged, and
    // waits for its end. Standard input is the null device; its output is
    // what it wrote until its end, not what a process it left behind writes
    // later. A program still running after `bound`, or one that writes more
    // than kMaxProgramOutputBytes to either stream, is ended and the run
    // fails. A program that cannot be started fails with the system's error
    // alone.
    virtual Result<ProgramRun> run(const std::string& program, const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds bound) = 0;

    // Starts `program` with no arguments, no window and its standard handles
    // on the null device, and returns without waiting for it. A program that
    // cannot be started fails with the system's error alone.
    virtual Outcome startDetached(const std::string& program) = 0;
};

// The launcher that starts real processes (Windows build).
ProgramLauncher& systemProgramLauncher();

}  // namespace qo
