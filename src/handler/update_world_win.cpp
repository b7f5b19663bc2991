/*
 * Supplies the update handling with the process's build settings, paths, download, unpacking and
 * program start. The paths and the API URL are looked up when the handling calls for them, while
 * the auto-update switch and the version are fixed when the world is built.
 */
#include "client/client.h"
#include "common/file_system.h"
#include "common/process.h"
#include "config/build_settings.h"
#include "config/paths.h"
#include "dns/windows_network.h"
#include "handler/update.h"
#include "httputils/download.h"
#include "update/self_update.h"
#include "ziputils/ziputils.h"

namespace qo::handler {

UpdateWorld processUpdateWorld(const client::Client& client) {
    // One time for the whole process: each world returned here points to it and so sees a start
    // made through another. It is empty until an updater has been started.
    static std::optional<Instant> lastUpdaterStart;
    return UpdateWorld{
        .autoUpdateEnabled = config::IsAutoUpdateEnabled(),
        .appVersion = std::string(config::AppVersion),
        .getAgentUpdateZipPath = config::GetAgentUpdateZipPath,
        .getQuorvaneAPIURL = [] { return dns::processServerLocator().GetQuorvaneAPIURL(); },
        .downloadFile = [&client](const std::string& filePath, const std::string& url) {
            // `client` is captured by reference and must outlive the world.
            return httputils::downloadFile(client, filePath, url);
        },
        .cleanupUpdateFiles = [] { return update::CleanupUpdateFiles(update::processSelfUpdateWorld()); },
        .getAgentUpdateDirPath = [] { return config::InstallLayout().GetAgentUpdateDirPath(); },
        .extract = ziputils::Extract,
        .getUpdaterExePath = [] { return config::InstallLayout().GetUpdaterExePath(); },
        .startDetached = [](const std::string& program) { return systemProgramLauncher().startDetached(program); },
        .removeTree = removeTree,
        .updateFilesLock = &update::updateFilesLock(),
        .clock = &systemClock(),
        .lastUpdaterStart = &lastUpdaterStart,
    };
}

}  // namespace qo::handler
