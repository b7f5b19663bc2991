#include "api/api.h"
#include "beats/beats.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/replace_file.h"
#include "config/build_settings.h"
#include "config/paths.h"
#include "dns/dns.h"
#include "handler/config_replacement.h"
#include "handler/status_response.h"
#include "handler/update.h"
#include "httputils/download.h"
#include "registry/process_settings.h"
#include "update/self_update.h"
#include "ziputils/ziputils.h"

namespace qo::handler {

ConfigWorld processConfigWorld() {
    return ConfigWorld{
        .settings = &registry::processSettings(),
        .getAgentConfig = api::GetAgentConfig,
        .getQuorvaneHost = dns::GetQuorvaneHost,
        .beatsConfigPath = config::GetBeatsConfigPath,
        .restart = beats::Restart,
        .replaceFile = replaceFileContent,
    };
}

UpdateWorld processUpdateWorld() {
    static std::optional<Instant> lastUpdaterStart;
    return UpdateWorld{
        .autoUpdateEnabled = config::IsAutoUpdateEnabled(),
        .appVersion = std::string(config::AppVersion),
        .getAgentUpdateZipPath = config::GetAgentUpdateZipPath,
        .getQuorvaneAPIURL = dns::GetQuorvaneAPIURL,
        .downloadFile = httputils::DownloadFile,
        .cleanupUpdateFiles = [] { return update::CleanupUpdateFiles(update::processSelfUpdateWorld()); },
        .getAgentUpdateDirPath = config::GetAgentUpdateDirPath,
        .extract = ziputils::Extract,
        .getUpdaterExePath = config::GetUpdaterExePath,
        .startDetached = [](const std::string& program) { return systemProgramLauncher().startDetached(program); },
        .removeTree = removeTree,
        .updateFilesLock = &update::updateFilesLock(),
        .clock = &systemClock(),
        .lastUpdaterStart = &lastUpdaterStart,
    };
}

HandlerWorld processHandlerWorld() {
    return HandlerWorld{
        .settings = &registry::processSettings(),
        .getState = beats::GetState,
        .start = beats::Start,
        .stop = beats::Stop,
        .checkVersionAndReplaceConfig =
            [](const beats::BeatsType& beatsType, const std::string& configVersion) {
                return checkVersionAndReplaceConfig(processConfigWorld(), beatsType, configVersion);
            },
        .handleUpdateURLResponse =
            [](const api::PutStatusResponse& response, ErrorQueue& errorHandler) {
                handleUpdateURLResponse(processUpdateWorld(), response, errorHandler);
            },
    };
}

}  // namespace qo::handler
