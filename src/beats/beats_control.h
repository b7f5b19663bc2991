// The beats operations over the seams a test controls: the service control
// manager, the clock that paces the attempts, the launcher of the version run
// and the install layout's executable path. The public functions of beats.h
// run them on the system's.
#pragma once

#include <functional>
#include <string>

#include "beats/beats.h"
#include "common/clock.h"
#include "common/process.h"
#include "common/result.h"
#include "servicecontrol/service_manager.h"

namespace qo::beats {

// Where the install layout puts a beats agent's executable.
using ExePathLookup = std::function<Result<std::string>(const BeatsType&)>;

class BeatsControl {
public:
    BeatsControl(servicecontrol::ServiceControlManager& manager, Clock& clock, ProgramLauncher& launcher,
                 ExePathLookup exePath);

    Result<State> getState(const BeatsType& beatsType);
    Result<std::string> getVersion(const BeatsType& beatsType);
    Outcome start(const BeatsType& beatsType);
    Outcome stop(const BeatsType& beatsType);
    Outcome restart(const BeatsType& beatsType);

private:
    Outcome retryStartService(const BeatsType& beatsType);
    Outcome retryStopService(const BeatsType& beatsType);

    servicecontrol::ServiceControlManager& manager_;
    Clock& clock_;
    ProgramLauncher& launcher_;
    ExePathLookup exePath_;
};

}  // namespace qo::beats
