// The client's kept connections played by the test: each close is recorded,
// as "close kept connections".
#pragma once

#include <string>
#include <vector>

#include "client/client.h"

namespace qo::testing {

class FakeKeptConnections : public client::KeptConnections {
public:
    explicit FakeKeptConnections(std::vector<std::string>& journal) : journal_(journal) {}
    FakeKeptConnections() : FakeKeptConnections(calls) {}

    void closeKeptConnections() const override { journal_.push_back("close kept connections"); }

    std::vector<std::string> calls;

private:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
