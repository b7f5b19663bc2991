// Service commands that reach no service: each call is recorded, as "start
// <name>", "control <name> <cmd>" or "query <name>", and answered as the
// test scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "servicecontrol/service_control.h"
#include "support/answers.h"

namespace qo::testing {

class FakeServiceCommands : public servicecontrol::ServiceCommands {
public:
    Outcome startService(const std::string& name) override {
        calls.push_back("start " + name);
        return starts.next();
    }

    Outcome controlService(const std::string& svcName, std::uint32_t cmd) override {
        calls.push_back("control " + svcName + " " + std::to_string(cmd));
        return controls.next();
    }

    Result<servicecontrol::ServiceStatus> queryService(const std::string& name) override {
        calls.push_back("query " + name);
        return queries.next();
    }

    std::vector<std::string> calls;
    Answers<Outcome> starts;
    Answers<Outcome> controls;
    Answers<Result<servicecontrol::ServiceStatus>> queries{servicecontrol::ServiceStatus{}};
};

}  // namespace qo::testing
