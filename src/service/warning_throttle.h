// A warning that anyone may provoke at will (a control request any local
// user can send): written at most once per interval, so a loop of them
// cannot flood the event log; each written one counts those left out.
#pragma once

#include <optional>
#include <string>

#include "common/clock.h"

namespace qo::service {

class WarningThrottle {
public:
    WarningThrottle(Clock& clock, Duration interval);

    // Writes `message`, or only counts it while the interval since the last
    // written one runs.
    void warn(const std::string& message);

private:
    Clock& clock_;
    Duration interval_;
    std::optional<Instant> lastWritten_;
    long long notWritten_ = 0;
};

}  // namespace qo::service
