// A program launcher that runs nothing: it records each run it is asked for
// and answers with what the test set.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/process.h"

namespace qo::beats::testing {

class FakeProgramLauncher final : public ProgramLauncher {
public:
    struct Run {
        std::string program;
        std::vector<std::string> arguments;
        std::chrono::milliseconds bound;
    };

    Result<ProgramRun> answer = ProgramRun{};
    std::vector<Run> runs;

    Result<ProgramRun> run(const std::string& program, const std::vector<std::string>& arguments,
                           std::chrono::milliseconds bound) override {
        runs.push_back(Run{program, arguments, bound});
        return answer;
    }

    Outcome startDetached(const std::string& program) override {
        ADD_FAILURE() << "the beats control started " << program << " detached";
        return Error("not expected");
    }
};

}  // namespace qo::beats::testing
