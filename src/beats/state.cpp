#include "beats/beats.h"

#include "services/service_codes.h"

namespace qo::beats {

bool State::IsPending() const {
    switch (NativeState) {
        case services::kStartPending:
        case services::kStopPending:
        case services::kContinuePending:
        case services::kPausePending:
            return true;
        default:
            return false;
    }
}

}  // namespace qo::beats
