/*
 * Sorts service states by their native code: the four transitional codes are pending, and any
 * other value, even an unknown one, is not.
 */
#include "beats/beats.h"

#include "servicecontrol/service_codes.h"

namespace qo::beats {

bool State::IsPending() const {
    switch (NativeState) {
        case servicecontrol::kStartPending:
        case servicecontrol::kStopPending:
        case servicecontrol::kContinuePending:
        case servicecontrol::kPausePending:
            return true;
        default:
            return false;
    }
}

}  // namespace qo::beats
