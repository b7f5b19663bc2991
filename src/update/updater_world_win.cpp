/*
 * Binds the updater's actions to the real service control, install layout, signature check, file
 * move and system clock.
 */
#include <string>

#include "common/file_system.h"
#include "config/paths.h"
#include "config/product.h"
#include "pe/pe.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_control.h"
#include "update/updater.h"

namespace qo::update {

UpdaterWorld processUpdaterWorld() {
    // Allocated once and never deleted, so the lambdas below can use it without capturing it, for
    // as long as the process runs.
    static servicecontrol::ServiceControl& services =
        *new servicecontrol::ServiceControl(servicecontrol::systemServiceControlManager(), systemClock());
    // The service lambdas capture copies of this string, so they stay valid after this function
    // returns.
    const std::string name(config::kServiceName);
    return UpdaterWorld{
        .serviceName = name,
        .stopService = [name] { return services.controlService(name, servicecontrol::kControlStop); },
        .startService = [name] { return services.startService(name); },
        .serviceExePath = [] { return config::InstallLayout().GetServiceExePath(); },
        .updateDirPath = [] { return config::InstallLayout().GetAgentUpdateDirPath(); },
        .verifySignedFile = pe::VerifySignedFile,
        .moveFile = moveFileReplacing,
        .waits = UpdaterWaits{},
        .clock = &systemClock(),
    };
}

}  // namespace qo::update
