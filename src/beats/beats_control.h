// The beats operations over the seams a test controls: the service control
// manager, the clock that paces the attempts, the launcher of the version and
// configuration test runs, the install layout and the executables'
// identities. Each call opens its own manager connection and
// closes it before returning.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

#include "beats/beats.h"
#include "common/clock.h"
#include "common/file_identity.h"
#include "common/process.h"
#include "common/result.h"
#include "config/paths.h"
#include "servicecontrol/service_manager.h"

namespace qo::beats {

// How long a configuration test may run before it is ended and counts as
// failed.
inline constexpr std::chrono::seconds kConfigTestBound{30};

class BeatsControl final : public BeatsInspector, public BeatsController, public BeatsConfigTester {
public:
    BeatsControl(servicecontrol::ServiceControlManager& manager, Clock& clock, ProgramLauncher& launcher,
                 config::BeatsPaths& paths, FileIdentities& identities);

    Result<State> GetState(const BeatsType& beatsType) override;
    // Runs the executable only when its identity changed since the last run
    // that succeeded; otherwise that run's text is the answer.
    Result<std::string> GetVersion(const BeatsType& beatsType) override;
    Outcome Start(const BeatsType& beatsType) override;
    Outcome Stop(const BeatsType& beatsType) override;
    Outcome Restart(const BeatsType& beatsType) override;
    Outcome TestConfig(const BeatsType& beatsType, const std::string& file) override;

private:
    struct KnownVersion {
        FileIdentity executable;
        std::string text;
    };

    Outcome retryStartService(const BeatsType& beatsType);
    Outcome retryStopService(const BeatsType& beatsType);

    servicecontrol::ServiceControlManager& manager_;
    Clock& clock_;
    ProgramLauncher& launcher_;
    config::BeatsPaths& paths_;
    FileIdentities& identities_;
    std::mutex versionsMutex_;
    std::map<BeatsType, KnownVersion> versions_;
};

}  // namespace qo::beats
