/*
 * Supplies an update with the process's own configuration, server lookup, download, hash,
 * unpacking and program start. The install paths and the server's URL are resolved when their
 * entry is called, so an error in one shows up in the step that uses it; the auto-update flag and
 * the version are read once, when the struct is built.
 */
#include "client/client.h"
#include "common/file_sha256.h"
#include "common/file_system.h"
#include "common/process.h"
#include "config/build_settings.h"
#include "config/paths.h"
#include "dns/windows_network.h"
#include "update/download.h"
#include "update/self_update.h"
#include "update/update_handling.h"
#include "ziputils/ziputils.h"

namespace qo::update {

UpdateWorld processUpdateWorld(const client::Client& client, UpdateFiles& files) {
    // The lambdas hold `client` and `files` by reference, so both must outlive the returned struct
    // and any copy of its functions.
    return UpdateWorld{
        .autoUpdateEnabled = config::IsAutoUpdateEnabled(),
        .appVersion = std::string(config::AppVersion),
        .getAgentUpdateZipPath = config::GetAgentUpdateZipPath,
        .getQuorvaneAPIURL = [] { return dns::processServerLocator().GetQuorvaneAPIURL(); },
        .downloadFile = [&client](const std::string& filePath, const std::string& url) {
            return downloadFile(client, filePath, url);
        },
        .fileSha256Hex = [](const std::string& filePath) { return fileSha256Hex(filePath); },
        .cleanupUpdateFiles = [&files] { return files.CleanupUpdateFiles(); },
        .getAgentUpdateDirPath = [] { return config::InstallLayout().GetAgentUpdateDirPath(); },
        .extract = ziputils::Extract,
        .checkUnpackedPrograms = [&files] { return files.CheckUnpackedPrograms(); },
        .getUpdaterExePath = [] { return config::InstallLayout().GetUpdaterExePath(); },
        .startDetached = [](const std::string& program) { return systemProgramLauncher().startDetached(program); },
        .removeTree = removeTree,
    };
}

}  // namespace qo::update
