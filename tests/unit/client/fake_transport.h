// A transport that records the requests it is given and answers each from a
// script: a head, body pieces as they came over the wire, and an error at the
// end (or instead of the head).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/transport.h"

namespace qo::client::testing {

struct ScriptedAnswer {
    std::optional<AnswerHead> head{};
    std::vector<std::string> pieces{};
    std::optional<Error> error{};
};

// What the transport saw; shared with the test, since the client owns the
// transport.
struct TransportRecord {
    std::vector<TransportRequest> requests;
    std::size_t piecesTaken = 0;
    int keptConnectionsClosed = 0;
};

class FakeTransport final : public Transport {
public:
    FakeTransport(ScriptedAnswer answer, std::shared_ptr<TransportRecord> record)
        : answer_(std::move(answer)), record_(std::move(record)) {}

    Outcome send(const TransportRequest& request, AnswerSink& sink) override {
        record_->requests.push_back(request);
        if (answer_.head) {
            if (!sink.head(*answer_.head)) return {};
            for (const std::string& piece : answer_.pieces) {
                ++record_->piecesTaken;
                if (!sink.body(piece)) return {};
            }
        }
        if (answer_.error) return *answer_.error;
        return {};
    }

    void closeKeptConnections() override { ++record_->keptConnectionsClosed; }

private:
    ScriptedAnswer answer_;
    std::shared_ptr<TransportRecord> record_;
};

}  // namespace qo::client::testing
