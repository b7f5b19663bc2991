// The update files played by the test: each call is recorded, as "check
// unpacked programs", "install updater" or "clean up", and answered as
// scripted.
#pragma once

#include <string>
#include <vector>

#include "support/answers.h"
#include "update/self_update.h"

namespace qo::testing {

class FakeUpdateFiles : public update::UpdateFiles {
public:
    explicit FakeUpdateFiles(std::vector<std::string>& journal) : journal_(journal) {}
    FakeUpdateFiles() : FakeUpdateFiles(calls) {}

    Outcome CheckUnpackedPrograms() override {
        journal_.push_back("check unpacked programs");
        return checks.next();
    }

    Outcome UpdateUpdaterBinary() override {
        journal_.push_back("install updater");
        return installs.next();
    }

    Outcome CleanupUpdateFiles() override {
        journal_.push_back("clean up");
        return cleanups.next();
    }

    std::vector<std::string> calls;
    Answers<Outcome> checks;
    Answers<Outcome> installs;
    Answers<Outcome> cleanups;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
