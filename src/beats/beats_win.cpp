// The beats operations on the system's service control manager, clock and
// program launcher, with the executables where the install layout puts them.
#include "beats/beats.h"
#include "beats/beats_control.h"
#include "config/paths.h"

namespace qo::beats {
namespace {

BeatsControl systemBeatsControl() {
    return BeatsControl(servicecontrol::systemServiceControlManager(), systemClock(), systemProgramLauncher(),
                        config::GetBeatsExePath);
}

}  // namespace

Result<State> GetState(const BeatsType& beatsType) { return systemBeatsControl().getState(beatsType); }

Result<std::string> GetVersion(const BeatsType& beatsType) { return systemBeatsControl().getVersion(beatsType); }

Outcome Start(const BeatsType& beatsType) { return systemBeatsControl().start(beatsType); }

Outcome Stop(const BeatsType& beatsType) { return systemBeatsControl().stop(beatsType); }

Outcome Restart(const BeatsType& beatsType) { return systemBeatsControl().restart(beatsType); }

}  // namespace qo::beats
