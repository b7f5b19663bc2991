// The answer handling played by the test: each answer handed on is recorded,
// as "handle <version>"; an answer whose version is in `changes` changed a
// beats agent's state.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "handler/answer_handling.h"

namespace qo::testing {

class FakeAnswerHandling : public handler::AnswerHandling {
public:
    explicit FakeAnswerHandling(std::vector<std::string>& journal) : journal_(journal) {}
    FakeAnswerHandling() : FakeAnswerHandling(calls) {}

    handler::PutStatusDetails HandlePutStatusResponse(const api::PutStatusResponse& response, Ticker&,
                                                      handler::ErrorQueue&) override {
        journal_.push_back("handle " + response.Version);
        return handler::PutStatusDetails{changes.contains(response.Version)};
    }

    std::vector<std::string> calls;
    std::set<std::string> changes;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
