// The agent's half of a self-update: when the server names another agent
// version, the package is downloaded, unpacked into the update directory,
// its programs' signatures checked and the installed updater started; an
// offer whose try failed waits for its back-off. Every failure goes to the
// error queue.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "api/api.h"
#include "client/client.h"
#include "common/channel.h"
#include "common/error.h"
#include "common/result.h"
#include "update/failed_updates.h"
#include "update/self_update.h"
#include "update/update_coordination.h"
#include "update/update_offer.h"

namespace qo::update {

// What the update handling reads, fetches, writes and starts; the process
// uses processUpdateWorld().
struct UpdateWorld {
    bool autoUpdateEnabled = false;
    std::string appVersion;
    std::function<Result<std::string>()> getAgentUpdateZipPath;
    std::function<Result<std::string>()> getQuorvaneAPIURL;
    std::function<Outcome(const std::string& filePath, const std::string& url)> downloadFile;
    std::function<Result<std::string>(const std::string& filePath)> fileSha256Hex;
    std::function<Outcome()> cleanupUpdateFiles;
    std::function<Result<std::string>()> getAgentUpdateDirPath;
    std::function<Outcome(const std::string& archivePath, const std::string& destination)> extract;
    std::function<Outcome()> checkUnpackedPrograms;
    std::function<Result<std::string>()> getUpdaterExePath;
    std::function<Outcome(const std::string& program)> startDetached;
    std::function<Outcome(const std::string& path)> removeTree;
};

UpdateWorld processUpdateWorld(const client::Client& client, UpdateFiles& files);

// The update the server offers, over the world, the update files' owner and
// the memory of failed updates; the agent program builds it once.
class UpdateHandling final : public UpdateOffer {
public:
    UpdateHandling(UpdateWorld world, UpdateCoordination& coordination, FailedUpdates& failures)
        : world_(std::move(world)), coordination_(coordination), failures_(failures) {}

    void handleUpdateURLResponse(const api::PutStatusResponse& response, Channel<Error>& errorHandler) override;

private:
    // Whether the server's version asks for an update; errors are the
    // comparator's.
    Result<bool> updateWanted(const std::string& serverVersion) const;
    // Download, unpack, check, start the updater; the download's directory
    // is the caller's to remove.
    Outcome update(const std::string& version, const std::string& zipPath, const std::string& updateURL);
    // A failure to keep the record is only warned about: the update goes on.
    void recordTry(const std::string& version, const std::string& packageSha256, bool failed);

    UpdateWorld world_;
    UpdateCoordination& coordination_;
    FailedUpdates& failures_;
};

// "<api url>/<update_url without one leading '/'>".
std::string updateDownloadURL(const std::string& apiURL, const std::string& updateURL);

}  // namespace qo::update
