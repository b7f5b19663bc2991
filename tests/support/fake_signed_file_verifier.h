// The signature check played by the test: each file checked is recorded, as
// "verify <path>", and answered as scripted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pe/pe.h"
#include "support/answers.h"

namespace qo::testing {

class FakeSignedFileVerifier : public pe::SignedFileVerifier {
public:
    explicit FakeSignedFileVerifier(std::vector<std::string>& journal) : journal_(journal) {}
    FakeSignedFileVerifier() : FakeSignedFileVerifier(calls) {}

    Outcome VerifySignedFile(std::string_view path) override {
        journal_.push_back("verify " + std::string(path));
        return verifications.next();
    }

    std::vector<std::string> calls;
    Answers<Outcome> verifications;

private:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
