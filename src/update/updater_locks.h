// The updater's lock as the agent takes it before it removes what an update
// left: an updater still at work holds it, and may yet need the backup of
// the service program to roll back.
#pragma once

#include <memory>

#include "common/result.h"

namespace qo::update {

// The lock, held until this object is destroyed.
class HeldUpdaterLock {
public:
    virtual ~HeldUpdaterLock() = default;
};

class UpdaterLocks {
public:
    virtual ~UpdaterLocks() = default;

    // The lock; null while another holder, an updater, has it.
    virtual Result<std::unique_ptr<HeldUpdaterLock>> tryTake() = 0;
};

}  // namespace qo::update
