// The agent's half of a self-update: when the server names another agent
// version, the package is downloaded, unpacked into the update directory and
// the installed updater started. Every failure goes to the error queue.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "api/api.h"
#include "client/client.h"
#include "common/channel.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/result.h"
#include "update/update_offer.h"

namespace qo::handler {

// How long an updater this process started has to stop the agent before
// another answer may start one more: longer than the updater's own longest
// run (a stop, its retry, and the waits of 5, 60 and 300 s). Two updaters
// would work on the same files.
inline constexpr std::chrono::minutes kUpdaterRunBound{10};

// What the update handling reads, fetches, writes and starts; the process
// uses processUpdateWorld().
struct UpdateWorld {
    bool autoUpdateEnabled = false;
    std::string appVersion;
    std::function<Result<std::string>()> getAgentUpdateZipPath;
    std::function<Result<std::string>()> getQuorvaneAPIURL;
    std::function<Outcome(const std::string& filePath, const std::string& url)> downloadFile;
    std::function<Outcome()> cleanupUpdateFiles;
    std::function<Result<std::string>()> getAgentUpdateDirPath;
    std::function<Outcome(const std::string& archivePath, const std::string& destination)> extract;
    std::function<Result<std::string>()> getUpdaterExePath;
    std::function<Outcome(const std::string& program)> startDetached;
    std::function<Outcome(const std::string& path)> removeTree;
    // Held while the update directory is emptied, filled and handed to the
    // updater, so that the start-up maintenance never works on it meanwhile.
    std::mutex* updateFilesLock = nullptr;
    Clock* clock = nullptr;
    // When this process last started the updater; kept for its whole life.
    std::optional<Instant>* lastUpdaterStart = nullptr;
};

UpdateWorld processUpdateWorld(const client::Client& client);

// Whether an updater this process started may still be at work on the
// update files: started less than kUpdaterRunBound ago.
bool updaterAtWork(const UpdateWorld& world);

void handleUpdateURLResponse(const UpdateWorld& world, const api::PutStatusResponse& response,
                             Channel<Error>& errorHandler);

// The process's update handling over the world the agent program builds
// once.
class UpdateURLHandling final : public update::UpdateOffer {
public:
    explicit UpdateURLHandling(UpdateWorld world) : world_(std::move(world)) {}

    void handleUpdateURLResponse(const api::PutStatusResponse& response, Channel<Error>& errorHandler) override {
        handler::handleUpdateURLResponse(world_, response, errorHandler);
    }

    bool updaterAtWork() const { return handler::updaterAtWork(world_); }

private:
    UpdateWorld world_;
};

// "<api url>/<update_url without one leading '/'>".
std::string updateDownloadURL(const std::string& apiURL, const std::string& updateURL);

}  // namespace qo::handler
