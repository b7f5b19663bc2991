// The names of the event log channels present on this machine.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace qo::eventlog {

// Every channel path in the order the event log service gives them. Only
// failing to start the enumeration is an error (also when wevtapi.dll or one
// of its functions cannot be bound); a failure later ends the list early.
Result<std::vector<std::string>> EnumerateChannels();

}  // namespace qo::eventlog
