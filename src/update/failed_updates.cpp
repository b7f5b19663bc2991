/*
 * Decides from one stored failure record whether an offered version must still wait, and writes
 * that record when a try is made or has failed. holdsBack() reads the record, clears or corrects
 * it, and compares the clock with nextTry(); recordTry() and recordFailure() both build theirs
 * through record(), which continues or restarts the count. The settings carry the state between
 * runs, while said_ lives only in this object, so a wait still open after a restart is said once
 * more.
 */
#include "update/failed_updates.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "api/version.h"
#include "logger/logger.h"

namespace qo::update {
namespace {

// As the update handling compares versions; texts that are no version
// match only themselves.
bool sameVersion(const std::string& a, const std::string& b) {
    const Result<api::Version> first = api::ParseVersion(a);
    const Result<api::Version> second = api::ParseVersion(b);
    if (!first || !second) return a == b;
    return *first == *second;
}

WallTime nextTry(const registry::UpdateFailure& failure) { return failure.at + backoffAfter(failure.count); }

}  // namespace

std::chrono::minutes backoffAfter(int failedTries) {
    // The clamp keeps the index inside the table: a count of 0 waits 5 minutes like a first
    // failure, 3 waits an hour, and 9 waits 24 hours like the fifth.
    const auto index = static_cast<std::size_t>(std::clamp(failedTries, 1, static_cast<int>(kUpdateBackoff.size())));
    return kUpdateBackoff[index - 1];
}

Result<bool> FailedUpdates::holdsBack(const std::string& offered, const std::string& own) {
    QO_ASSIGN_OR_RETURN(std::optional<registry::UpdateFailure> failure, settings_.updateFailure());
    if (!failure) return false;
    if (!sameVersion(failure->version, offered) || sameVersion(failure->version, own)) {
        QO_TRY(settings_.clearUpdateFailure());
        return false;
    }
    const WallTime now = clock_.wallNow();
    // With a count of 2 recorded at 12:00 and the clock set back to 10:00, the time becomes 10:00
    // and the next try 10:15 instead of 12:15. The count is kept.
    if (failure->at > now) {
        failure->at = std::chrono::floor<std::chrono::seconds>(now);
        QO_TRY(settings_.saveUpdateFailure(*failure));
    }
    if (now >= nextTry(*failure)) return false;
    sayOnce(*failure);
    return true;
}

Outcome FailedUpdates::recordTry(const std::string& version, const std::string& packageSha256) {
    return settings_.saveUpdateFailure(record(version, packageSha256));
}

Outcome FailedUpdates::recordFailure(const std::string& version, const std::string& packageSha256) {
    const registry::UpdateFailure failure = record(version, packageSha256);
    QO_TRY(settings_.saveUpdateFailure(failure));
    sayOnce(failure);
    return {};
}

registry::UpdateFailure FailedUpdates::record(const std::string& version, const std::string& packageSha256) {
    // A record that cannot be read is replaced.
    const Result<std::optional<registry::UpdateFailure>> earlier = settings_.updateFailure();
    int count = 1;
    // An empty hash on either side matches, so a package that could not be hashed does not reset
    // the back-off; two different hashes start again at 1.
    if (earlier && *earlier && sameVersion((*earlier)->version, version) &&
        ((*earlier)->packageSha256.empty() || packageSha256.empty() || (*earlier)->packageSha256 == packageSha256)) {
        // The largest int stays as it is, since adding one to it would be undefined behaviour.
        count = (*earlier)->count == std::numeric_limits<int>::max() ? (*earlier)->count : (*earlier)->count + 1;
    }
    return registry::UpdateFailure{.version = version,
                                   .packageSha256 = packageSha256,
                                   .at = std::chrono::floor<std::chrono::seconds>(clock_.wallNow()),
                                   .count = count};
}

void FailedUpdates::sayOnce(const registry::UpdateFailure& failure) {
    const std::string text = registry::formatUpdateFailure(failure);
    if (text == said_) return;
    said_ = text;
    logger::Info("Update to version " + failure.version + " failed (" + std::to_string(failure.count) +
                 " in a row), next try after " + registry::formatUtcTime(nextTry(failure)));
}

}  // namespace qo::update
