// The settings key in the registry and the system's random bytes, which
// the programs build their settings store over (Windows build).
#pragma once

#include <cstddef>
#include <memory>

#include "registry/settings_key.h"
#include "registry/settings_store.h"

namespace qo::registry {

// HKLM\SOFTWARE\Zentaqo\Quorvane Orchestrator in the native view, opened (or
// created) for each operation.
class RegistrySettingsRoot final : public SettingsRoot {
public:
    Result<std::unique_ptr<SettingsKey>> open() override;
};

class SystemRandom final : public RandomSource {
public:
    Outcome fill(unsigned char* bytes, std::size_t size) override;
};

// A store over the registry and the system's random bytes, never destroyed:
// tasks still running while the program ends read settings. A program
// builds one and hands it down.
SettingsStore& newRegistrySettings();

}  // namespace qo::registry
