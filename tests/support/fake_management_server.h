// The management server played by the test: each call is recorded, as
// "report with <n> repeat" or "fetch <type>", and answered as scripted.
#pragma once

#include <string>
#include <vector>

#include "api/api.h"
#include "support/answers.h"

namespace qo::testing {

class FakeManagementServer : public api::ManagementServer {
public:
    explicit FakeManagementServer(std::vector<std::string>& journal) : journal_(journal) {}
    FakeManagementServer() : FakeManagementServer(calls) {}

    Result<api::PutStatusResponse> PutStatus(int retriesCount) override {
        journal_.push_back("report with " + std::to_string(retriesCount) + " repeat");
        return reports.next();
    }

    Result<std::string> GetAgentConfig(const beats::BeatsType& beatsType) override {
        journal_.push_back("fetch " + beatsType);
        return configs.next();
    }

    std::vector<std::string> calls;
    Answers<Result<api::PutStatusResponse>> reports{Error("no more reports scripted")};
    Answers<Result<std::string>> configs{Error("no configuration scripted")};

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
