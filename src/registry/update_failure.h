// The record of a self-update that failed, kept in the settings key so that
// the same offer is not tried again before its back-off has passed, also
// after a restart; and the settings that keep it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"

namespace qo::registry {

struct UpdateFailure {
    // As the server offered it.
    std::string version;
    // 64 lowercase hexadecimal digits; empty when the try ended before the
    // package was downloaded.
    std::string packageSha256;
    // The last failed try, to the second.
    WallTime at;
    // Failed tries of this offer in a row, at least 1.
    int count = 1;

    bool operator==(const UpdateFailure&) const = default;
};

// "<version> <sha256, or - for none> <YYYY-MM-DDThh:mm:ssZ> <count>".
std::string formatUpdateFailure(const UpdateFailure& failure);
// Exactly the text formatUpdateFailure() makes; anything else is an error.
Result<UpdateFailure> parseUpdateFailure(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ", the second rounded down.
std::string formatUtcTime(WallTime time);

class UpdateFailureSettings {
public:
    virtual ~UpdateFailureSettings() = default;

    // None since the last success or the offer of another version. A stored
    // text that is no record is an error.
    virtual Result<std::optional<UpdateFailure>> updateFailure() = 0;
    virtual Outcome saveUpdateFailure(const UpdateFailure& failure) = 0;
    // No error when there is none.
    virtual Outcome clearUpdateFailure() = 0;
};

}  // namespace qo::registry
