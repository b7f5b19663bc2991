// The agent's half of a self-update: when the server names another agent
// version, the package is downloaded, unpacked into the update directory,
// its programs' signatures checked and the installed updater started; an
// offer whose try failed waits for its back-off. Every failure goes to the
// error queue.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "api/api.h"
#include "common/error.h"
#include "common/error_sink.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/result.h"
#include "config/paths.h"
#include "dns/dns.h"
#include "registry/settings_store.h"
#include "update/failed_updates.h"
#include "update/self_update.h"
#include "update/update_coordination.h"
#include "update/update_offer.h"
#include "update/update_package.h"
#include "update/updater_locks.h"

namespace qo::update {

// What this build of the agent says about updates.
struct UpdateSettings {
    bool autoUpdateEnabled = false;
    std::string appVersion;
};

// The update the server offers: the package downloaded from the server,
// unpacked into the update directory while the update files' owner holds
// them, checked, and the installed updater started; each try recorded in
// the memory of failed updates. When the administrator manages versions on
// the machine, an offer is only said, once per version. While the
// updater's lock is held (by the updater that started this agent and still
// watches it, say), an offer waits: its clean-up would remove the backup
// that updater may roll back to.
class UpdateHandling final : public UpdateOffer {
public:
    UpdateHandling(UpdateSettings settings, registry::ServerUpdatesSetting& serverUpdates,
                   dns::ServerLocator& locator, UpdatePackage& package, UpdateFiles& updateFiles,
                   config::ProgramPaths& paths, ProgramLauncher& launcher, FileOperations& files,
                   UpdateCoordination& coordination, UpdaterLocks& updaterLocks, FailedUpdates& failures)
        : settings_(std::move(settings)),
          serverUpdates_(serverUpdates),
          locator_(locator),
          package_(package),
          updateFiles_(updateFiles),
          paths_(paths),
          launcher_(launcher),
          files_(files),
          coordination_(coordination),
          updaterLocks_(updaterLocks),
          failures_(failures) {}

    void handleUpdateURLResponse(const api::PutStatusResponse& response, ErrorSink& errorHandler) override;

private:
    // Whether the server's version asks for an update; errors are the
    // comparator's.
    Result<bool> updateWanted(const std::string& serverVersion) const;
    // Download, unpack, check, start the updater; the download's directory
    // is the caller's to remove. `updaterLock` (null when it could not be
    // had) is let go before the updater starts, which takes it itself.
    Outcome update(const std::string& version, const std::string& zipPath, const std::string& updateURL,
                   std::unique_ptr<HeldUpdaterLock> updaterLock);
    // Whether the administrator lets the agent take `version`; the refusal
    // is said when the version offered changes.
    bool serverUpdatesAllowed(const std::string& version);
    // A failure to keep the record is only warned about: the update goes on.
    void recordTry(const std::string& version, const std::string& packageSha256, bool failed);

    UpdateSettings settings_;
    registry::ServerUpdatesSetting& serverUpdates_;
    dns::ServerLocator& locator_;
    UpdatePackage& package_;
    UpdateFiles& updateFiles_;
    config::ProgramPaths& paths_;
    ProgramLauncher& launcher_;
    FileOperations& files_;
    UpdateCoordination& coordination_;
    UpdaterLocks& updaterLocks_;
    FailedUpdates& failures_;
    // The offered version last refused, "" when the last offer was taken.
    // Answers are handled by one cycle at a time.
    std::string refusalSaidFor_;
};

// "<api url>/<update_url without one leading '/'>".
std::string updateDownloadURL(const std::string& apiURL, const std::string& updateURL);

}  // namespace qo::update
