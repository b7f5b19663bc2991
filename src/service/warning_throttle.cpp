/*
 * Passes a warning to the log or only counts it, with one interval shared by all messages,
 * whatever their text.
 */
#include "service/warning_throttle.h"

#include "logger/logger.h"

namespace qo::service {

WarningThrottle::WarningThrottle(Clock& clock, Duration interval) : clock_(clock), interval_(interval) {}

void WarningThrottle::warn(const std::string& message) {
    const Instant now = clock_.now();
    // Empty until the first write, so the first warning goes out at once.
    if (lastWritten_ && now - *lastWritten_ < interval_) {
        ++notWritten_;
        return;
    }
    if (notWritten_ == 0) {
        logger::Warning(message);
    } else {
        logger::Warning(message + " (" + std::to_string(notWritten_) + " more since the last one written)");
    }
    // Only a written warning restarts the interval; counted ones do not prolong it.
    lastWritten_ = now;
    notWritten_ = 0;
}

}  // namespace qo::service
