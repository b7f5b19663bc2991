// The service host run over a fake dispatcher, on a task of its own as the
// program's main task would run it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "service/service_host.h"
#include "support/fake_clock.h"
#include "unit/service/fake_service_dispatcher.h"

namespace qo::service::testing {

inline const std::string kServiceName = "quorvane-orchestrator-service";

inline Result<std::chrono::seconds> twoMinutes() { return std::chrono::seconds(120); }

inline constexpr ServiceStatus kStartPending{.currentState = 2};
inline constexpr ServiceStatus kRunning{.currentState = 4, .controlsAccepted = 5};
inline constexpr ServiceStatus kStopPending{.currentState = 3};
inline constexpr ServiceStatus kStopped{.currentState = 1};

class ServiceHostTest : public ::testing::Test {
protected:
    ~ServiceHostTest() override {
        if (host_.joinable()) host_.join();
    }

    // Runs the host on a task of its own, as the program's main task would,
    // and tells the dispatcher once Run has returned.
    void start(OrchestratorService& service) {
        host_ = std::thread([this, &service] {
            ran_ = qo::service::Run(dispatcher, clock, kServiceName, service);
            dispatcher.runReturned();
        });
    }

    Outcome join() {
        host_.join();
        return ran_;
    }

    // The run loop waits on the clock.
    bool settled() { return clock.awaitWaiting(1); }

    OrchestratorService idleService() {
        return OrchestratorService([](Ticker&, ErrorQueue&) {}, [](ErrorQueue&) {}, [] {}, &twoMinutes, clock);
    }

    qo::testing::FakeClock clock;
    FakeServiceDispatcher dispatcher;

private:
    std::thread host_;
    Outcome ran_;
};

}  // namespace qo::service::testing
