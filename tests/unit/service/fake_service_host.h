// A service host for tests: runs Execute on a thread of its own, delivers
// change requests through the unbuffered queue (which waits on the fake
// clock) and records every status report with the fake time at which it was
// made.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/orchestrator_service.h"
#include "support/fake_clock.h"

namespace qo::service::testing {

struct Report {
    ServiceStatus status;
    Instant at;
};

class FakeServiceHost {
public:
    explicit FakeServiceHost(qo::testing::FakeClock& clock) : clock_(clock), requests_(clock) {}
    ~FakeServiceHost() {
        if (runLoop_.joinable()) runLoop_.join();
    }

    void start(OrchestratorService& service) {
        runLoop_ = std::thread([this, &service] {
            const ExitCode exit =
                service.Execute({}, requests_, [this](const ServiceStatus& status) { record(status); });
            std::lock_guard lock(mutex_);
            exit_ = exit;
            changed_.notify_all();
        });
    }

    // Returns once the run loop has taken the request.
    void deliver(const ChangeRequest& request) { requests_.send(request); }

    // The run loop waits for its next tick or request: whatever the fake time
    // made due has run.
    [[nodiscard]] bool settled() { return clock_.awaitWaiting(1); }

    ExitCode join() {
        runLoop_.join();
        std::lock_guard lock(mutex_);
        return exit_.value();
    }

    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    std::vector<ServiceStatus> statuses() const {
        std::vector<ServiceStatus> statuses;
        for (const Report& report : reports()) statuses.push_back(report.status);
        return statuses;
    }

private:
    void record(const ServiceStatus& status) {
        std::lock_guard lock(mutex_);
        reports_.push_back({status, clock_.now()});
        changed_.notify_all();
    }

    qo::testing::FakeClock& clock_;
    ChangeQueue requests_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Report> reports_;
    std::optional<ExitCode> exit_;
    std::thread runLoop_;
};

// A control request as Windows would deliver it, with the status last reported.
inline ChangeRequest control(std::uint32_t cmd, ServiceStatus current = {}) {
    ChangeRequest request;
    request.Cmd = cmd;
    request.CurrentStatus = current;
    return request;
}

}  // namespace qo::service::testing
