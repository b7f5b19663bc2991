// The update handling played by the test: each answer handed on is
// recorded, as "update <version>".
#pragma once

#include <string>
#include <vector>

#include "update/update_offer.h"

namespace qo::testing {

class FakeUpdateOffer : public update::UpdateOffer {
public:
    explicit FakeUpdateOffer(std::vector<std::string>& journal) : journal_(journal) {}
    FakeUpdateOffer() : FakeUpdateOffer(calls) {}

    void handleUpdateURLResponse(const api::PutStatusResponse& response, ErrorSink&) override {
        journal_.push_back("update " + response.Version);
    }

    std::vector<std::string> calls;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
