// Host facts played by the test: each call is recorded, as "hostname", "os
// version" or "channels", and answered with the fact the test set.
#pragma once

#include <string>
#include <vector>

#include "api/host_facts.h"

namespace qo::testing {

class FakeHostFacts : public api::HostFacts {
public:
    explicit FakeHostFacts(std::vector<std::string>& journal) : journal_(journal) {}
    FakeHostFacts() : FakeHostFacts(calls) {}

    Result<std::string> GetHostname() override { return asked("hostname", hostname); }
    Result<std::string> GetWindowsVersionName() override { return asked("os version", versionName); }
    Result<std::vector<std::string>> EnumerateChannels() override { return asked("channels", channels); }

    std::vector<std::string> calls;
    Result<std::string> hostname = std::string("host-1");
    Result<std::string> versionName = std::string("Microsoft Windows 10 10.0.18362");
    Result<std::vector<std::string>> channels = std::vector<std::string>{"Application", "System"};

private:
    template <class T>
    Result<T> asked(const std::string& fact, const Result<T>& value) {
        journal_.push_back(fact);
        return value;
    }

    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
