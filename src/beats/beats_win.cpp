/*
 * Builds the process-wide control on first use and never destroys it or its layout, so the
 * references handed out stay valid through exit.
 */
#include "beats/beats_control.h"

namespace qo::beats {

BeatsControl& systemBeatsControl() {
    static config::InstallLayout& layout = *new config::InstallLayout;
    static BeatsControl& control = *new BeatsControl(servicecontrol::systemServiceControlManager(), systemClock(),
                                                     systemProgramLauncher(), layout);
    return control;
}

}  // namespace qo::beats
