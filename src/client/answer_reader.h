// What the client makes of one answer as the transport hands it over: it
// inflates a gzip body, holds the body to its size limit, and tells a body
// cut short from a whole one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/transport.h"
#include "common/error.h"
#include "common/inflater.h"
#include "common/result.h"

namespace qo::client {

// How one request ended.
struct AnswerOutcome {
    int statusCode = 0;          // 0 when no answer arrived
    std::optional<Error> error;  // what ended it early, if anything
    // The error only cut the body short (a failed or stopped read, corrupt
    // or unfinished data): what arrived before it is usable.
    bool bodyCutShort = false;
};

class AnswerReader final : public AnswerSink {
public:
    // `sink` takes the decoded body; returning false stops the reading.
    AnswerReader(std::string_view method, std::uint64_t bytesLimit, std::function<bool(std::string_view)> sink);

    bool head(const AnswerHead& head) override;
    bool body(std::string_view piece) override;

    // Once the transport has returned `sent`.
    AnswerOutcome finish(Outcome sent);

private:
    bool deliver(std::string_view piece);
    bool refuse(Error error);
    std::optional<Error> endProblem() const;

    bool headRequest_;
    std::uint64_t bytesLimit_;
    std::function<bool(std::string_view)> sink_;
    std::optional<AnswerHead> head_;
    std::optional<Inflater> inflater_;
    std::uint64_t wireBytes_ = 0;
    std::uint64_t deliveredBytes_ = 0;
    bool sinkStopped_ = false;
    std::optional<Error> refusal_;      // fails the request in every form
    std::optional<Error> readFailure_;  // cuts the body short
};

}  // namespace qo::client
