// A service control manager for one service whose answers a test scripts.
// Every open and close goes into a journal, so a test sees which handles
// were opened, in what order they were closed, and whether any stayed open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "servicecontrol/service_manager.h"

namespace qo::servicecontrol::testing {

// The failure a fake call returns, as the system would report it.
inline Error fakeSystemError(unsigned long code) {
    return Error::of(SystemError(code), "system error " + std::to_string(code));
}

class FakeServiceManager final : public ServiceControlManager {
public:
    // Successive queries report these states; the last one repeats.
    std::vector<std::uint32_t> queriedStates{kStopped};
    // The state that comes back with an accepted control.
    std::uint32_t stateAfterControl = kStopPending;

    // Failures, counted from 1: the n-th connect, open or query fails.
    std::optional<int> failingConnect;
    std::optional<int> failingOpen;
    std::optional<int> failingQuery;
    // The system's answer to the failing open.
    unsigned long openFailureCode = kErrorServiceDoesNotExist;
    // Starts and controls are refused with these from the n-th one on.
    std::optional<Error> startFailure;
    int firstFailingStart = 1;
    std::optional<Error> controlFailure;
    int firstFailingControl = 1;

    int connects = 0;
    int opens = 0;
    // The service names asked for, in order.
    std::vector<std::string> openedNames;
    int queries = 0;
    int starts = 0;
    std::vector<std::uint32_t> controls;
    // "connect 1", "open 1", "close service 1", "close manager 1", ...
    std::vector<std::string> journal;
    // Handles closed while a handle opened after them was still open.
    int closedOutOfOrder = 0;

    Result<std::unique_ptr<ManagerConnection>> connect() override;

    int openHandles() const { return static_cast<int>(open_.size()); }

private:
    class Connection;
    class Service;
    void opened(std::string handle);
    void closed(const std::string& handle);
    Result<ServiceStatus> nextQuery();

    std::vector<std::string> open_;
};

class FakeServiceManager::Service final : public ServiceHandle {
public:
    Service(FakeServiceManager& manager, std::string handle) : manager_(manager), handle_(std::move(handle)) {
        manager_.opened(handle_);
    }
    ~Service() override { manager_.closed(handle_); }

    Result<ServiceStatus> queryStatus() override { return manager_.nextQuery(); }

    Outcome start() override {
        ++manager_.starts;
        if (manager_.startFailure && manager_.starts >= manager_.firstFailingStart) return *manager_.startFailure;
        return {};
    }

    Result<ServiceStatus> control(std::uint32_t cmd) override {
        manager_.controls.push_back(cmd);
        const auto sent = static_cast<int>(manager_.controls.size());
        if (manager_.controlFailure && sent >= manager_.firstFailingControl) return *manager_.controlFailure;
        return ServiceStatus{.currentState = manager_.stateAfterControl};
    }

private:
    FakeServiceManager& manager_;
    std::string handle_;
};

class FakeServiceManager::Connection final : public ManagerConnection {
public:
    Connection(FakeServiceManager& manager, int number)
        : manager_(manager), number_(number), handle_("manager " + std::to_string(number)) {
        manager_.opened(handle_);
    }
    ~Connection() override { manager_.closed(handle_); }

    Result<std::unique_ptr<ServiceHandle>> openService(const std::string& name) override {
        manager_.openedNames.push_back(name);
        if (manager_.failingOpen == ++manager_.opens) return fakeSystemError(manager_.openFailureCode);
        return std::make_unique<Service>(manager_, "service " + std::to_string(number_));
    }

private:
    FakeServiceManager& manager_;
    int number_;
    std::string handle_;
};

inline Result<std::unique_ptr<ManagerConnection>> FakeServiceManager::connect() {
    if (failingConnect == ++connects) return fakeSystemError(5);
    return std::make_unique<Connection>(*this, connects);
}

inline void FakeServiceManager::opened(std::string handle) {
    journal.push_back("open " + handle);
    open_.push_back(std::move(handle));
}

inline void FakeServiceManager::closed(const std::string& handle) {
    journal.push_back("close " + handle);
    if (open_.empty() || open_.back() != handle) ++closedOutOfOrder;
    std::erase(open_, handle);
}

inline Result<ServiceStatus> FakeServiceManager::nextQuery() {
    const auto index = static_cast<std::size_t>(queries++);
    if (failingQuery == queries) return fakeSystemError(6);
    const std::uint32_t state = queriedStates.at(std::min(index, queriedStates.size() - 1));
    return ServiceStatus{.currentState = state};
}

}  // namespace qo::servicecontrol::testing
