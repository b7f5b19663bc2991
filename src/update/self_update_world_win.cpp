#include "common/file_system.h"
#include "config/paths.h"
#include "pe/pe.h"
#include "update/self_update.h"

namespace qo::update {

SelfUpdateWorld processSelfUpdateWorld() {
    return SelfUpdateWorld{
        .updateDirPath = config::GetAgentUpdateDirPath,
        .serviceExePath = config::GetServiceExePath,
        .updaterExePath = config::GetUpdaterExePath,
        .verifySignedFile = pe::VerifySignedFile,
        .isAbsent = isAbsent,
        .deleteFile = deleteFile,
        .moveFile = moveFileReplacing,
        .removeTree = removeTree,
    };
}

}  // namespace qo::update
