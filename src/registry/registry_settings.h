// The settings key in the registry and the system's random bytes, which
// the programs build their settings store over (Windows build).
#pragma once

#include <cstddef>
#include <memory>

#include "registry/settings_key.h"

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

}  // namespace qo::registry
