#include "update/update_handling.h"

#include "api/version.h"
#include "common/outside_text.h"
#include "config/path_text.h"
#include "logger/logger.h"

namespace qo::update {

Result<bool> UpdateHandling::updateWanted(const std::string& serverVersion) const {
    QO_ASSIGN_OR_RETURN(const api::Version own, api::ParseVersion(settings_.appVersion));
    if (serverVersion.empty()) return false;
    QO_ASSIGN_OR_RETURN(const api::Version wanted, api::ParseVersion(serverVersion));
    return !(own == wanted);
}

Outcome UpdateHandling::update(const std::string& version, const std::string& zipPath,
                               const std::string& updateURL, std::unique_ptr<HeldUpdaterLock> updaterLock) {
    logger::Debug("Downloading new agent");
    if (updateURL.empty()) {
        logger::Debug("Could not download update zip: empty update zip url");
        return {};
    }
    QO_ASSIGN_OR_WRAP(std::string apiURL, locator_.GetQuorvaneAPIURL(), "Could not determine remote server url");
    QO_TRY(package_.download(zipPath, updateDownloadURL(apiURL, updateURL)));
    Result<std::string> packageSha256 = package_.sha256(zipPath);
    if (!packageSha256) {
        logger::Warning(Error::wrap("Could not hash the update package", packageSha256.error()).message());
        packageSha256 = std::string();
    }

    const std::lock_guard lock(coordination_.filesLock());
    QO_TRY(updateFiles_.CleanupUpdateFiles());
    logger::Debug("Extracting update zip");
    QO_ASSIGN_OR_RETURN(const std::string updateDir, paths_.GetAgentUpdateDirPath());
    if (Outcome extracted = package_.extract(zipPath, updateDir); !extracted) {
        // A part of a package is of no use to the updater and would hold the
        // disk until the next clean-up.
        (void)files_.removeTree(updateDir);
        return extracted;
    }
    // Checked while the agent and the beats still run: the updater would
    // find a bad package only once it has stopped them.
    if (Outcome checked = updateFiles_.CheckUnpackedPrograms(); !checked) {
        (void)files_.removeTree(updateDir);
        recordTry(version, *packageSha256, true);
        return Error::wrap("Update package refused", std::move(checked).error());
    }
    logger::Debug("Updating service");
    QO_ASSIGN_OR_WRAP(std::string updater, paths_.GetUpdaterExePath(), "Could not resolve service exe file");
    // Failed until the agent runs the new version: the updater may roll
    // back, and this agent's successor may never come.
    recordTry(version, *packageSha256, false);
    updaterLock.reset();
    QO_TRY_WRAP(launcher_.startDetached(updater), "Could not start autoupdate service");
    coordination_.updaterStarted();
    return {};
}

bool UpdateHandling::serverUpdatesAllowed(const std::string& version) {
    if (serverUpdates_.serverUpdates()) {
        refusalSaidFor_.clear();
        return true;
    }
    if (refusalSaidFor_ != version) {
        logger::Info("The server offers version " + excerpt(version, kQuotedCharacters) +
                     ": not downloaded, server_updates is not \"yes\"");
        refusalSaidFor_ = version;
    }
    return false;
}

void UpdateHandling::recordTry(const std::string& version, const std::string& packageSha256, bool failed) {
    const Outcome recorded =
        failed ? failures_.recordFailure(version, packageSha256) : failures_.recordTry(version, packageSha256);
    if (!recorded) logger::Warning(Error::wrap("Could not record the update's try", recorded.error()).message());
}

std::string updateDownloadURL(const std::string& apiURL, const std::string& updateURL) {
    const std::string_view path =
        updateURL.starts_with('/') ? std::string_view(updateURL).substr(1) : std::string_view(updateURL);
    return apiURL + "/" + std::string(path);
}

void UpdateHandling::handleUpdateURLResponse(const api::PutStatusResponse& response, ErrorSink& errorHandler) {
    if (!settings_.autoUpdateEnabled) return;
    Result<bool> wanted = updateWanted(response.Version);
    if (!wanted) return errorHandler.send(std::move(wanted).error());
    if (*wanted && !serverUpdatesAllowed(response.Version)) return;
    // The answer to a report sent again in the same cycle offers the update
    // once more, before the started updater has stopped the agent.
    if (*wanted && coordination_.updaterAtWork()) {
        logger::Debug("The updater started for this update is still at work, leaving the update to it");
        return;
    }
    if (!response.Version.empty()) {
        Result<bool> heldBack = failures_.holdsBack(response.Version, settings_.appVersion);
        if (!heldBack) errorHandler.send(Error::wrap("Could not read the record of failed updates", heldBack.error()));
        if (heldBack && *heldBack) return;
    }
    if (!*wanted) return;
    std::unique_ptr<HeldUpdaterLock> updaterLock;
    if (Result<std::unique_ptr<HeldUpdaterLock>> taken = updaterLocks_.tryTake(); !taken) {
        // As the start-up maintenance: an agent that could never tell would
        // never update again.
        errorHandler.send(Error::wrap("Could not make sure that no updater runs", std::move(taken).error()));
    } else if (!*taken) {
        logger::Debug("The updater's lock is held, leaving the update to a later answer");
        return;
    } else {
        updaterLock = std::move(taken).value();
    }

    logger::Debug("Updating agent");
    Result<std::string> zipPath = package_.makeDownloadPath();
    if (!zipPath) return errorHandler.send(std::move(zipPath).error());
    Outcome updated = update(response.Version, *zipPath, response.UpdateURL, std::move(updaterLock));
    // The download lies alone in a directory made for it: both go, so that
    // repeated updates leave nothing behind in the temporary directory.
    (void)files_.removeTree(config::parentDir(*zipPath));
    if (!updated) errorHandler.send(std::move(updated).error());
}

}  // namespace qo::update
