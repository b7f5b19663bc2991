// A service control manager's dispatcher for tests. It runs the service's
// main on a task of its own and records the registration and every status
// report; the test delivers control requests as the dispatcher's task would.
// Like the real one, runDispatcher returns as soon as stopped is reported;
// the stopped report itself returns only once the test says Run has
// returned, so whatever the service's task touches after reporting stopped
// is touched after Run is gone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "service/service_dispatcher.h"

namespace qo::service::testing {

inline constexpr StatusHandle kFakeStatusHandle = 0x5eed;

class FakeServiceDispatcher final : public ServiceDispatcher {
public:
    ~FakeServiceDispatcher() override { joinServiceTask(); }

    // What the manager starts the service with; the name it knows comes first.
    std::vector<std::string> startArgs{"quorvane-orchestrator-service"};
    std::optional<Error> connectFailure;
    std::optional<Error> registrationFailure;
    // Reports of this state are refused.
    std::optional<std::uint32_t> refusedState;

    Outcome runDispatcher(const std::string& name, ServiceMain serviceMain) override {
        if (connectFailure) return *connectFailure;
        std::unique_lock lock(mutex_);
        dispatchedName_ = name;
        serviceTask_ = std::thread([serviceMain, args = startArgs] { serviceMain(args); });
        changed_.wait(lock, [&] { return stopped_; });
        handler_ = nullptr;
        return {};
    }

    Result<StatusHandle> registerControlHandler(const std::string& name, ControlHandler& handler) override {
        std::lock_guard lock(mutex_);
        registeredAs_ = name;
        if (registrationFailure) return *registrationFailure;
        handler_ = &handler;
        changed_.notify_all();
        return kFakeStatusHandle;
    }

    Outcome setStatus(StatusHandle handle, const ServiceStatus& status) override {
        std::unique_lock lock(mutex_);
        if (handle != kFakeStatusHandle) return Error("The handle is invalid.");
        if (refusedState == status.currentState) return Error("The parameter is incorrect.");
        reports_.push_back(status);
        if (status.currentState == servicecontrol::kStopped) {
            stopped_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return runReturned_; });
        }
        return {};
    }

    // As the dispatcher's task, once the host has registered its handler:
    // returns when that handler has.
    void control(std::uint32_t code, std::uint32_t eventType = 0, std::uintptr_t eventData = 0) {
        ControlHandler* handler = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::seconds(10), [&] { return handler_ != nullptr; });
            handler = handler_;
        }
        ASSERT_NE(handler, nullptr) << "no control handler is registered";
        (*handler)(code, eventType, eventData);
    }

    // Run has returned: a stopped report held until now returns.
    void runReturned() {
        std::lock_guard lock(mutex_);
        runReturned_ = true;
        changed_.notify_all();
    }

    // Returns once the service's task has ended.
    void joinServiceTask() {
        if (serviceTask_.joinable()) serviceTask_.join();
    }

    std::vector<ServiceStatus> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::string dispatchedName() const {
        std::lock_guard lock(mutex_);
        return dispatchedName_;
    }
    std::string registeredAs() const {
        std::lock_guard lock(mutex_);
        return registeredAs_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string dispatchedName_;
    std::string registeredAs_;
    ControlHandler* handler_ = nullptr;
    std::vector<ServiceStatus> reports_;
    bool stopped_ = false;
    bool runReturned_ = false;
    std::thread serviceTask_;
};

}  // namespace qo::service::testing
