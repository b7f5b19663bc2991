// The version the agent runs, written at each start for an operator who
// looks at the machine; the first start of another version says so.
#pragma once

#include <string>

#include "registry/settings_store.h"

namespace qo::app {

// "Updated to version <version> from <the one written before>" (an info
// entry) when the written version differs; then `version` is written. A
// failure is only warned about: it must not keep the agent from its work.
void recordRunningVersion(registry::LocalTruth& truth, const std::string& version);

}  // namespace qo::app
