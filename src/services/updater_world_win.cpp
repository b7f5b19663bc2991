/*
 * Fills an UpdaterWorld with the operations of the running process: service control, paths,
 * signature check, file move and clock.
 */
#include <string>

#include "common/file_system.h"
#include "config/paths.h"
#include "config/product.h"
#include "pe/pe.h"
#include "services/service_codes.h"
#include "services/services.h"
#include "services/updater.h"

namespace qo::services {

UpdaterWorld processUpdaterWorld() {
    // Both lambdas capture their own copy of this string, so they can still be called after this
    // function has returned.
    const std::string name(config::kServiceName);
    return UpdaterWorld{
        .serviceName = name,
        .stopService = [name] { return ControlService(name, kControlStop); },
        .startService = [name] { return StartService(name); },
        .serviceExePath = config::GetServiceExePath,
        .updateDirPath = config::GetAgentUpdateDirPath,
        .verifySignedFile = pe::VerifySignedFile,
        .moveFile = moveFileReplacing,
        .waits = UpdaterWaits{},
        .clock = &systemClock(),
    };
}

}  // namespace qo::services
