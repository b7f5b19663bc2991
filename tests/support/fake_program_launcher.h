// A program launcher that starts nothing: it records each run and each
// detached start it is asked for and answers as the test scripts.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/process.h"
#include "support/answers.h"

namespace qo::testing {

class FakeProgramLauncher : public ProgramLauncher {
public:
    struct Run {
        std::string program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds bound;
    };

    explicit FakeProgramLauncher(std::vector<std::string>& journal) : journal_(journal) {}
    FakeProgramLauncher() : FakeProgramLauncher(calls) {}

    // "run <program>".
    Result<ProgramRun> run(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) override {
        journal_.push_back("run " + program);
        runs.push_back(Run{program, arguments, bound});
        return answer;
    }

    // "start <program>".
    Outcome startDetached(const std::string& program) override {
        journal_.push_back("start " + program);
        detached.push_back(program);
        return detachedStarts.next();
    }

    std::vector<std::string> calls;
    std::vector<Run> runs;
    std::vector<std::string> detached;
    Result<ProgramRun> answer = ProgramRun{};
    Answers<Outcome> detachedStarts;

private:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
