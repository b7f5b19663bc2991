// A world for the api operations: facts the test sets, a settings store in
// memory, a fake clock, the real client over a transport that answers from
// a script, and beats whose state and version the test chooses. It records
// what was asked, in order, and the log.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/management_api.h"
#include "client/client.h"
#include "servicecontrol/service_codes.h"
#include "support/fake_beats.h"
#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/fake_host_facts.h"
#include "support/fake_server_locator.h"
#include "support/memory_settings.h"
#include "unit/client/fake_transport.h"

namespace qo::api::testing {

using client::testing::ScriptedAnswer;

// The requests as the transport saw them, and the answers still to give.
struct Exchange {
    std::deque<ScriptedAnswer> answers;
    std::vector<client::TransportRequest> requests;
};

class ScriptedTransport final : public client::Transport {
public:
    explicit ScriptedTransport(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}

    Outcome send(const client::TransportRequest& request, client::AnswerSink& sink) override {
        exchange_->requests.push_back(request);
        if (exchange_->answers.empty()) return Error("no answer scripted");
        const ScriptedAnswer answer = std::move(exchange_->answers.front());
        exchange_->answers.pop_front();
        if (answer.head) {
            if (!sink.head(*answer.head)) return {};
            for (const std::string& piece : answer.pieces) {
                if (!sink.body(piece)) return {};
            }
        }
        if (answer.error) return *answer.error;
        return {};
    }

    void closeKeptConnections() override {}

private:
    std::shared_ptr<Exchange> exchange_;
};

inline ScriptedAnswer answer(int status, std::string body) {
    const std::uint64_t length = body.size();
    return ScriptedAnswer{.head = client::AnswerHead{.statusCode = status, .contentLength = length},
                          .pieces = {std::move(body)}};
}

inline ScriptedAnswer connectionRefused() { return ScriptedAnswer{.error = Error("connection refused")}; }

inline beats::State state(std::uint32_t nativeState) { return beats::State{.NativeState = nativeState}; }

inline constexpr const char* kNodeID = "6f1c2a4e-0d3b-4c5f-9a8e-7b6d5c4b3a21";

class FakeApiWorld {
public:
    FakeApiWorld() { memory.values["uuid"] = std::string(kNodeID); }
    FakeApiWorld(const FakeApiWorld&) = delete;
    FakeApiWorld& operator=(const FakeApiWorld&) = delete;

    void storeID(const std::string& id) { memory.values["assigned_id"] = id; }
    std::optional<std::string> storedID() const {
        const auto found = memory.values.find("assigned_id");
        if (found == memory.values.end()) return std::nullopt;
        return found->second;
    }

    void script(std::initializer_list<ScriptedAnswer> answers) {
        exchange->answers.insert(exchange->answers.end(), answers.begin(), answers.end());
    }

    // "METHOD target" of every request sent.
    std::vector<std::string> sent() const {
        std::vector<std::string> lines;
        for (const auto& request : exchange->requests) lines.push_back(request.method + " " + request.url.target);
        return lines;
    }
    const std::string& bodySent(std::size_t index) const { return exchange->requests.at(index).body; }

    // The event log entries: "<type> <message>".
    std::vector<std::string> entries() const {
        std::vector<std::string> kept;
        for (const std::string& record : log.journal.records()) {
            if (record.rfind("report ", 0) == 0) kept.push_back(record.substr(7));
        }
        return kept;
    }

    long secondsSinceStart() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count());
    }

    // Replaces the process logger for the world's life.
    qo::testing::CapturedLog log{"debug"};
    qo::testing::MemorySettings memory;
    registry::SettingsStore settings{memory, memory};
    qo::testing::FakeClock clock;
    const Instant start = clock.now();
    std::shared_ptr<Exchange> exchange = std::make_shared<Exchange>();
    client::Client client{client::ClientSettings{}, clock, [](const std::string&) { return std::string(); },
                          std::make_unique<ScriptedTransport>(exchange)};

    // Every fact asked for, in order.
    std::vector<std::string> journal;
    qo::testing::FakeHostFacts host{journal};
    qo::testing::FakeServerLocator locator{journal};
    // The state of a beats agent at a time since the test began.
    std::function<Result<beats::State>(const beats::BeatsType&, long seconds)> beatsState =
        [](const beats::BeatsType&, long) { return state(servicecontrol::kRunning); };

    // The state read is journalled with the time it is read at.
    class TimedBeats final : public qo::testing::FakeBeatsInspector {
    public:
        explicit TimedBeats(FakeApiWorld& world) : FakeBeatsInspector(world.journal), world_(world) {}

        Result<beats::State> GetState(const beats::BeatsType& type) override {
            const long seconds = world_.secondsSinceStart();
            journal_.push_back(type + " state at " + std::to_string(seconds) + " s");
            return world_.beatsState(type, seconds);
        }

    private:
        FakeApiWorld& world_;
    } beats{*this};

    ManagementApi server{settings, locator, client, clock, beats, host};
};

}  // namespace qo::api::testing
