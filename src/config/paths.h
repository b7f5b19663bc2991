// Install paths, all relative to the directory of the running program file.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::config {

// Where the install layout puts a beats agent's program and configuration.
class BeatsPaths {
public:
    virtual ~BeatsPaths() = default;

    virtual Result<std::string> GetBeatsExePath(const std::string& beatsType) = 0;
    virtual Result<std::string> GetBeatsConfigPath(const std::string& beatsType) = 0;
};

// Where the install layout puts the two programs and the update directory.
class ProgramPaths {
public:
    virtual ~ProgramPaths() = default;

    virtual Result<std::string> GetServiceExePath() = 0;
    virtual Result<std::string> GetUpdaterExePath() = 0;
    virtual Result<std::string> GetAgentUpdateDirPath() = 0;
};

// The layout around the running program file (Windows build), found afresh
// for every path: a program file that cannot be found fails the step that
// needs the path, and the updater, which asks again when it recovers, meets
// the layout as it is then.
class InstallLayout final : public BeatsPaths, public ProgramPaths {
public:
    Result<std::string> GetExeDir();

    Result<std::string> GetBeatsExePath(const std::string& beatsType) override;
    Result<std::string> GetBeatsConfigPath(const std::string& beatsType) override;
    Result<std::string> GetServiceExePath() override;
    Result<std::string> GetUpdaterExePath() override;
    Result<std::string> GetAgentUpdateDirPath() override;

private:
    Result<std::string> inExeDir(std::initializer_list<std::string_view> parts);
};

// Makes a new randomly named directory in the system's temporary directory
// and returns "update.zip" inside it (the file is not created).
Result<std::string> GetAgentUpdateZipPath();

}  // namespace qo::config
