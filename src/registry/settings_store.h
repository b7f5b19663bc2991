// The settings store's behaviour over the settings key and a random source.
// The free functions of settings.h run on the process store
// (process_settings.h).
#pragma once

#include <chrono>
#include <string>

#include "common/result.h"
#include "registry/settings_key.h"

namespace qo::registry {

inline constexpr std::chrono::seconds defaultCheckInterval{120};

class SettingsStore {
public:
    SettingsStore(SettingsRoot& root, RandomSource& random);

    Result<std::string> getValue(const std::string& keyName);
    Outcome saveValue(const std::string& keyName, const std::string& value);
    Outcome deleteValue(const std::string& keyName);

    std::string getLogLevel();
    bool validateServerCertificate();
    void saveValidateServerCertificate(bool validate);
    Result<std::string> getAgentUUID();
    Result<std::string> createUUID();
    Result<std::chrono::seconds> getCheckInterval();

private:
    // Stores a default for a missing value; a failure is only warned about.
    void saveDefault(const std::string& keyName, const std::string& value);
    Result<std::string> storeNewUUID(SettingsKey& key);

    SettingsRoot& root_;
    RandomSource& random_;
};

}  // namespace qo::registry
