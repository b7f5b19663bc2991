// The install layout played by the test: paths below a directory it
// chooses, or the failures it scripts. Each records its calls, in order, in
// `calls`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/paths.h"
#include "support/answers.h"

namespace qo::testing {

class FakeBeatsPaths : public config::BeatsPaths {
public:
    // "exe <type>", "config <type>".
    Result<std::string> GetBeatsExePath(const std::string& beatsType) override {
        calls.push_back("exe " + beatsType);
        return inBeatsDir(beatsType, ".exe");
    }

    Result<std::string> GetBeatsConfigPath(const std::string& beatsType) override {
        calls.push_back("config " + beatsType);
        return inBeatsDir(beatsType, ".yml");
    }

    std::vector<std::string> calls;
    std::string installDir = "C:\\Program Files\\Quorvane Orchestrator";
    // The layout's own on Windows; a test that writes the files on the host
    // takes the host's.
    char separator = '\\';
    // Every path fails with it.
    std::optional<Error> failure;

private:
    Result<std::string> inBeatsDir(const std::string& beatsType, const std::string& extension) const {
        if (failure) return *failure;
        return installDir + separator + "beats" + separator + beatsType + separator + beatsType + extension;
    }
};

class FakeProgramPaths : public config::ProgramPaths {
public:
    // "service exe", "updater exe", "update dir".
    Result<std::string> GetServiceExePath() override {
        calls.push_back("service exe");
        return serviceExePath.next();
    }

    Result<std::string> GetUpdaterExePath() override {
        calls.push_back("updater exe");
        return updaterExePath.next();
    }

    Result<std::string> GetAgentUpdateDirPath() override {
        calls.push_back("update dir");
        return updateDirPath.next();
    }

    std::vector<std::string> calls;
    Answers<Result<std::string>> serviceExePath{std::string("C:\\Agent\\quorvane-orchestrator-service.exe")};
    Answers<Result<std::string>> updaterExePath{std::string("C:\\Agent\\quorvane-orchestrator-updater.exe")};
    Answers<Result<std::string>> updateDirPath{std::string("C:\\Agent\\update")};
};

}  // namespace qo::testing
