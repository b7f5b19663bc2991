// The one owner of the update files (the update directory and the backup
// of the service program) within the agent, and of what the agent knows of
// the updater it started.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

#include "common/clock.h"

namespace qo::update {

// How long an updater this process started has to stop the agent before
// another answer may start one more: longer than the updater's own longest
// run (its stops and their retry, the waits of 5, 60 and 300 s, and the
// watch of the new service, 60 and 120 s). Two updaters would work on the
// same files.
inline constexpr std::chrono::minutes kUpdaterRunBound{10};

class UpdateCoordination {
public:
    explicit UpdateCoordination(Clock& clock) : clock_(clock) {}

    // Held by whoever works on the update files: the update handling while
    // it empties, fills and hands them to the updater, the start-up
    // maintenance while it installs the new updater and cleans up.
    std::mutex& filesLock() { return filesLock_; }

    // Called by the holder of filesLock() once the updater is started.
    void updaterStarted() { lastUpdaterStart_ = clock_.now(); }

    // Whether an updater this process started may still be at work on the
    // update files: started less than kUpdaterRunBound ago. Asked by the
    // holder of filesLock() or by the one task that starts updaters.
    bool updaterAtWork() const {
        return lastUpdaterStart_ && clock_.now() - *lastUpdaterStart_ < kUpdaterRunBound;
    }

private:
    Clock& clock_;
    std::mutex filesLock_;
    std::optional<Instant> lastUpdaterStart_;
};

}  // namespace qo::update
