// The management server's whereabouts as the test sets them: each call is
// recorded, as "api url" or "host", and answered with what the test set.
#pragma once

#include <string>
#include <vector>

#include "dns/dns.h"

namespace qo::testing {

class FakeServerLocator : public dns::ServerLocator {
public:
    explicit FakeServerLocator(std::vector<std::string>& journal) : journal_(journal) {}
    FakeServerLocator() : FakeServerLocator(calls) {}

    Result<std::string> GetQuorvaneAPIURL() override {
        journal_.push_back("api url");
        return apiURL;
    }

    Result<std::string> GetQuorvaneHost() override {
        journal_.push_back("host");
        return host;
    }

    std::vector<std::string> calls;
    Result<std::string> apiURL = std::string("https://api.test:443");
    Result<std::string> host = std::string("api.test");

private:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
