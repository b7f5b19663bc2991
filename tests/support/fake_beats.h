// Beats agents played by the test: the inspector answers with the states
// and versions it is given, the controller and the configuration tester
// record each request and answer as scripted. Each records its calls, in
// order, in `calls`.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "beats/beats.h"
#include "servicecontrol/service_codes.h"
#include "support/answers.h"

namespace qo::testing {

class FakeBeatsInspector : public beats::BeatsInspector {
public:
    explicit FakeBeatsInspector(std::vector<std::string>& journal) : journal_(journal) {}
    FakeBeatsInspector() : FakeBeatsInspector(calls) {}

    // "<type> state", "<type> version".
    Result<beats::State> GetState(const beats::BeatsType& beatsType) override {
        journal_.push_back(beatsType + " state");
        const auto found = states.find(beatsType);
        if (found == states.end()) {
            return Error("Could not get beats status: Service [" + beatsType + "] does not exist");
        }
        return found->second;
    }

    Result<std::string> GetVersion(const beats::BeatsType& beatsType) override {
        journal_.push_back(beatsType + " version");
        if (const auto failure = versionFailures.find(beatsType); failure != versionFailures.end()) {
            return failure->second;
        }
        return beatsType + " version 8.1.0 (amd64), libbeat 8.1.0\n";
    }

    std::vector<std::string> calls;
    // A type not in the map is a service that does not exist.
    std::map<beats::BeatsType, Result<beats::State>> states{
        {beats::Filebeat, beats::State{servicecontrol::kRunning}},
        {beats::Winlogbeat, beats::State{servicecontrol::kRunning}}};
    std::map<beats::BeatsType, Error> versionFailures;

protected:
    std::vector<std::string>& journal_;
};

class FakeBeatsController : public beats::BeatsController {
public:
    explicit FakeBeatsController(std::vector<std::string>& journal) : journal_(journal) {}
    FakeBeatsController() : FakeBeatsController(calls) {}

    // "start <type>", "stop <type>", "restart <type>".
    Outcome Start(const beats::BeatsType& beatsType) override { return record("start", beatsType, starts); }
    Outcome Stop(const beats::BeatsType& beatsType) override { return record("stop", beatsType, stops); }
    Outcome Restart(const beats::BeatsType& beatsType) override { return record("restart", beatsType, restarts); }

    std::vector<std::string> calls;
    Answers<Outcome> starts;
    Answers<Outcome> stops;
    Answers<Outcome> restarts;

protected:
    Outcome record(const std::string& request, const beats::BeatsType& beatsType, Answers<Outcome>& answers) {
        journal_.push_back(request + " " + beatsType);
        return answers.next();
    }

    std::vector<std::string>& journal_;
};

class FakeBeatsConfigTester : public beats::BeatsConfigTester {
public:
    explicit FakeBeatsConfigTester(std::vector<std::string>& journal) : journal_(journal) {}
    FakeBeatsConfigTester() : FakeBeatsConfigTester(calls) {}

    // "test <type> <file>".
    Outcome TestConfig(const beats::BeatsType& beatsType, const std::string& file) override {
        journal_.push_back("test " + beatsType + " " + file);
        return verdicts.next();
    }

    std::vector<std::string> calls;
    Answers<Outcome> verdicts;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
