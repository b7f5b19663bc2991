// What the agent remembers of failed self-updates, so that an offer that
// failed is not downloaded and tried again on every report: after each
// failed try of the same offer it waits longer, up to a day.
#pragma once

#include <array>
#include <chrono>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "registry/update_failure.h"

namespace qo::update {

// The wait after the 1st, 2nd, ... failed try; the last one repeats.
inline constexpr std::array<std::chrono::minutes, 5> kUpdateBackoff{
    std::chrono::minutes(5), std::chrono::minutes(15), std::chrono::hours(1), std::chrono::hours(4),
    std::chrono::hours(24)};

std::chrono::minutes backoffAfter(int failedTries);

// Over the settings that keep the record and the calendar clock.
class FailedUpdates {
public:
    FailedUpdates(registry::UpdateFailureSettings& settings, WallClock& clock) : settings_(settings), clock_(clock) {}

    // Whether the offer of `offered` waits for its back-off (said once per
    // record, as information). A record of another version, and one of
    // `own` (the agent runs the version it tried), is cleared; a record
    // made later than now (the calendar was set back) starts its wait anew
    // now, so that the wait never outgrows the schedule.
    Result<bool> holdsBack(const std::string& offered, const std::string& own);

    // A try of `version` is made, with the package of that SHA-256 (empty
    // when none was downloaded): recorded as failed until the agent runs
    // that version. The count goes on for the same version and package.
    Outcome recordTry(const std::string& version, const std::string& packageSha256);
    // As recordTry(), for a try already known to have failed; said at once.
    Outcome recordFailure(const std::string& version, const std::string& packageSha256);

private:
    registry::UpdateFailure record(const std::string& version, const std::string& packageSha256);
    void sayOnce(const registry::UpdateFailure& failure);

    registry::UpdateFailureSettings& settings_;
    WallClock& clock_;
    // The record last said, so each is said once.
    std::string said_;
};

}  // namespace qo::update
