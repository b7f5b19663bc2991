// The configuration replacement played by the test: each call is recorded,
// as "replace <type> <version>", and answered as scripted.
#pragma once

#include <string>
#include <vector>

#include "handler/config_replacement.h"
#include "support/answers.h"

namespace qo::testing {

class FakeConfigInstaller : public handler::ConfigInstaller {
public:
    explicit FakeConfigInstaller(std::vector<std::string>& journal) : journal_(journal) {}
    FakeConfigInstaller() : FakeConfigInstaller(calls) {}

    Outcome checkVersionAndReplaceConfig(const beats::BeatsType& beatsType,
                                         const std::string& responseVersion) override {
        journal_.push_back("replace " + beatsType + " " + responseVersion);
        return replacements.next();
    }

    std::vector<std::string> calls;
    Answers<Outcome> replacements;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
