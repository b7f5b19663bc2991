/*
 * Binds the handlers' worlds to the running process: its settings, beats agent control, server
 * locator, install paths and download. The handler world sits on top of the other two: its
 * configuration and update entries build a config or update world for each call and pass it to the
 * matching free function. The server and the client are held by reference in these closures, so
 * both must outlive the worlds made from them.
 */
#include "api/api.h"
#include "beats/beats_control.h"
#include "client/client.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/replace_file.h"
#include "config/build_settings.h"
#include "config/paths.h"
#include "dns/windows_network.h"
#include "handler/config_replacement.h"
#include "handler/status_response.h"
#include "handler/update.h"
#include "httputils/download.h"
#include "registry/process_settings.h"
#include "update/self_update.h"
#include "ziputils/ziputils.h"

namespace qo::handler {

// The locator, the install layout and the beats control are looked up inside the lambdas, so each
// call asks for them afresh; only the settings are taken when the world is built.
ConfigWorld processConfigWorld(api::ManagementServer& server) {
    return ConfigWorld{
        .settings = &registry::processSettings(),
        .getAgentConfig = [&server](const beats::BeatsType& type) { return server.GetAgentConfig(type); },
        .getQuorvaneHost = [] { return dns::processServerLocator().GetQuorvaneHost(); },
        .beatsConfigPath = [](const std::string& type) { return config::InstallLayout().GetBeatsConfigPath(type); },
        .restart = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Restart(type); },
        .replaceFile = replaceFileContent,
    };
}

UpdateWorld processUpdateWorld(const client::Client& client) {
    // Static, so that the start time outlives this one world. processHandlerWorld builds a new
    // world for each answer; a time kept inside it would be empty again, and a second updater
    // could start within kUpdaterRunBound.
    static std::optional<Instant> lastUpdaterStart;
    return UpdateWorld{
        .autoUpdateEnabled = config::IsAutoUpdateEnabled(),
        .appVersion = std::string(config::AppVersion),
        .getAgentUpdateZipPath = config::GetAgentUpdateZipPath,
        .getQuorvaneAPIURL = [] { return dns::processServerLocator().GetQuorvaneAPIURL(); },
        .downloadFile = [&client](const std::string& filePath, const std::string& url) {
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

HandlerWorld processHandlerWorld(api::ManagementServer& server, const client::Client& client) {
    return HandlerWorld{
        .settings = &registry::processSettings(),
        .getState = [](const beats::BeatsType& type) { return beats::systemBeatsControl().GetState(type); },
        .start = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Start(type); },
        .stop = [](const beats::BeatsType& type) { return beats::systemBeatsControl().Stop(type); },
        .checkVersionAndReplaceConfig =
            [&server](const beats::BeatsType& beatsType, const std::string& configVersion) {
                // The config world is a temporary that lives until the call returns; only `server`
                // has to outlive the handler world.
                return checkVersionAndReplaceConfig(processConfigWorld(server), beatsType, configVersion);
            },
        .handleUpdateURLResponse =
            [&client](const api::PutStatusResponse& response, ErrorQueue& errorHandler) {
                // Built for each answer, so autoUpdateEnabled is read again each time while
                // lastUpdaterStart stays shared.
                handleUpdateURLResponse(processUpdateWorld(client), response, errorHandler);
            },
    };
}

}  // namespace qo::handler
