#include "handler/update.h"

#include "config/path_text.h"
#include "handler/version.h"
#include "logger/logger.h"

namespace qo::handler {
namespace {

// Whether the server's version asks for an update; errors are the
// comparator's.
Result<bool> updateWanted(const UpdateWorld& world, const std::string& serverVersion) {
    QO_ASSIGN_OR_RETURN(const Version own, ParseVersion(world.appVersion));
    if (serverVersion.empty()) return false;
    QO_ASSIGN_OR_RETURN(const Version wanted, ParseVersion(serverVersion));
    return !(own == wanted);
}

// Download, unpack, start the updater; the download's directory is the
// caller's to remove.
Outcome update(const UpdateWorld& world, const std::string& zipPath, const std::string& updateURL) {
    logger::Debug("Downloading new agent");
    if (updateURL.empty()) {
        logger::Debug("Could not download update zip: empty update zip url");
        return {};
    }
    Result<std::string> apiURL = world.getQuorvaneAPIURL();
    if (!apiURL) return Error::wrap("Could not determine remote server url", std::move(apiURL).error());
    QO_TRY(world.downloadFile(zipPath, updateDownloadURL(*apiURL, updateURL)));

    const std::lock_guard lock(*world.updateFilesLock);
    QO_TRY(world.cleanupUpdateFiles());
    logger::Debug("Extracting update zip");
    QO_ASSIGN_OR_RETURN(const std::string updateDir, world.getAgentUpdateDirPath());
    if (Outcome extracted = world.extract(zipPath, updateDir); !extracted) {
        // A part of a package is of no use to the updater and would hold the
        // disk until the next clean-up.
        (void)world.removeTree(updateDir);
        return extracted;
    }
    logger::Debug("Updating service");
    Result<std::string> updater = world.getUpdaterExePath();
    if (!updater) return Error::wrap("Could not resolve service exe file", std::move(updater).error());
    if (Outcome started = world.startDetached(*updater); !started) {
        return Error::wrap("Could not start autoupdate service", std::move(started).error());
    }
    *world.lastUpdaterStart = world.clock->now();
    return {};
}

}  // namespace

bool updaterAtWork(const UpdateWorld& world) {
    return *world.lastUpdaterStart && world.clock->now() - **world.lastUpdaterStart < kUpdaterRunBound;
}

std::string updateDownloadURL(const std::string& apiURL, const std::string& updateURL) {
    const std::string_view path =
        updateURL.starts_with('/') ? std::string_view(updateURL).substr(1) : std::string_view(updateURL);
    return apiURL + "/" + std::string(path);
}

void handleUpdateURLResponse(const UpdateWorld& world, const api::PutStatusResponse& response,
                             Channel<Error>& errorHandler) {
    if (!world.autoUpdateEnabled) return;
    Result<bool> wanted = updateWanted(world, response.Version);
    if (!wanted) return errorHandler.send(std::move(wanted).error());
    if (!*wanted) return;
    // The answer to a report sent again in the same cycle offers the update
    // once more, before the started updater has stopped the agent.
    if (updaterAtWork(world)) {
        logger::Debug("The updater started for this update is still at work, leaving the update to it");
        return;
    }

    logger::Debug("Updating agent");
    Result<std::string> zipPath = world.getAgentUpdateZipPath();
    if (!zipPath) return errorHandler.send(std::move(zipPath).error());
    Outcome updated = update(world, *zipPath, response.UpdateURL);
    // The download lies alone in a directory made for it: both go, so that
    // repeated updates leave nothing behind in the temporary directory.
    (void)world.removeTree(config::parentDir(*zipPath));
    if (!updated) errorHandler.send(std::move(updated).error());
}

}  // namespace qo::handler
