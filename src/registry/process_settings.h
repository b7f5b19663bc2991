// The store behind the free functions of settings.h. Each platform provides
// its default; a test may put a store of its own in place.
#pragma once

#include "registry/settings_store.h"

namespace qo::registry {

SettingsStore& processSettings();

// Makes `store` the process store; nullptr restores the default.
void setProcessSettings(SettingsStore* store);

// The platform's own store (defined once per platform).
SettingsStore& defaultProcessSettings();

}  // namespace qo::registry
