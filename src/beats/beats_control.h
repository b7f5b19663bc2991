// The beats operations over the seams a test controls: the service control
// manager, the clock that paces the attempts, the launcher of the version run
// and the install layout. Each call opens its own manager connection and
// closes it before returning.
#pragma once

#include <string>

#include "beats/beats.h"
#include "common/clock.h"
#include "common/process.h"
#include "common/result.h"
#include "config/paths.h"
#include "servicecontrol/service_manager.h"

namespace qo::beats {

class BeatsControl final : public BeatsInspector, public BeatsController {
public:
    BeatsControl(servicecontrol::ServiceControlManager& manager, Clock& clock, ProgramLauncher& launcher,
                 config::BeatsPaths& paths);

    Result<State> GetState(const BeatsType& beatsType) override;
    Result<std::string> GetVersion(const BeatsType& beatsType) override;
    Outcome Start(const BeatsType& beatsType) override;
    Outcome Stop(const BeatsType& beatsType) override;
    Outcome Restart(const BeatsType& beatsType) override;

private:
    Outcome retryStartService(const BeatsType& beatsType);
    Outcome retryStopService(const BeatsType& beatsType);

    servicecontrol::ServiceControlManager& manager_;
    Clock& clock_;
    ProgramLauncher& launcher_;
    config::BeatsPaths& paths_;
};

}  // namespace qo::beats
