// Windows services for integration tests: install one under a test name,
// read and await its state, and remove it again. The waits here are the
// world's (a real service process starting or stopping), so they poll in
// real time under a bound the test gives.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "common/result.h"

namespace qo::testing {

// A service installed for the span of a test; removed on scope exit.
class TestService {
public:
    // Installs `name` as an own-process, demand-start service that runs
    // `program` (quoted) followed by `arguments` as they are. A leftover
    // service of that name is removed first.
    static Result<TestService> install(const std::string& name, const std::filesystem::path& program,
                                       const std::string& arguments = "");

    TestService(TestService&& other) noexcept;
    TestService& operator=(TestService&& other) noexcept;
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;
    // Removes the service; a failure there is lost, call remove() to see it.
    ~TestService();

    const std::string& name() const { return name_; }
    Outcome remove();

private:
    explicit TestService(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

// Installs a service as TestService::install does, for longer than a scope:
// the test world installs the beats services for the programs it runs.
Outcome installService(const std::string& name, const std::filesystem::path& program,
                       const std::string& arguments = "");

// Stops the service if it runs, then deletes it. Success if it is not installed.
Outcome removeService(const std::string& name);

// The service's current state (1 stopped ... 7 paused, as Windows numbers them).
Result<std::uint32_t> serviceState(const std::string& name);

// Polls until the service is in `state`; fails once `bound` has passed.
Outcome waitForServiceState(const std::string& name, std::uint32_t state, std::chrono::milliseconds bound);

}  // namespace qo::testing
