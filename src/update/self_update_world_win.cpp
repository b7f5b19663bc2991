/*
 * Binds the steps of a self-update to the real install layout, signature check and file functions;
 * the three paths are looked up at each call, so a failed lookup surfaces in the step that needs
 * the path.
 */
#include "common/file_system.h"
#include "config/paths.h"
#include "pe/pe.h"
#include "update/self_update.h"

namespace qo::update {

SelfUpdateWorld processSelfUpdateWorld() {
    return SelfUpdateWorld{
        .updateDirPath = [] { return config::InstallLayout().GetAgentUpdateDirPath(); },
        .serviceExePath = [] { return config::InstallLayout().GetServiceExePath(); },
        .updaterExePath = [] { return config::InstallLayout().GetUpdaterExePath(); },
        .verifySignedFile = pe::VerifySignedFile,
        .isAbsent = isAbsent,
        .deleteFile = deleteFile,
        .moveFile = moveFileReplacing,
        .removeTree = removeTree,
    };
}

}  // namespace qo::update
