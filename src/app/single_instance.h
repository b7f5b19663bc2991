// One process at a time for work that must not run twice at once: the
// updater, which the agent may start once more before the first has
// stopped the service.
#pragma once

#include <string>

#include "common/result.h"

namespace qo::app {

// Whether this process is the first running one to claim the machine-wide
// `name`; a claim, once made, lasts until the process ends. A second claim
// of the same name in one process is not the first either.
Result<bool> claimFirstInstance(const std::string& name);

}  // namespace qo::app
