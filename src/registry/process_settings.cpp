#include "registry/process_settings.h"

#include <atomic>

#include "registry/settings.h"

namespace qo::registry {
namespace {

std::atomic<SettingsStore*> replacement{nullptr};

}  // namespace

SettingsStore& processSettings() {
    SettingsStore* store = replacement.load();
    return store != nullptr ? *store : defaultProcessSettings();
}

void setProcessSettings(SettingsStore* store) { replacement.store(store); }

Result<std::string> GetValue(const std::string& keyName) { return processSettings().getValue(keyName); }
Outcome SaveValue(const std::string& keyName, const std::string& value) {
    return processSettings().saveValue(keyName, value);
}
Outcome DeleteValue(const std::string& keyName) { return processSettings().deleteValue(keyName); }
std::string BeatsConfigVersionKey(const std::string& beatsType) { return beatsType + "_config_version"; }

std::string GetLogLevel() { return processSettings().getLogLevel(); }
bool ValidateServerCertificate() { return processSettings().validateServerCertificate(); }
void SaveValidateServerCertificate(bool validate) { processSettings().saveValidateServerCertificate(validate); }
Result<std::string> GetAgentUUID() { return processSettings().getAgentUUID(); }
Result<std::chrono::seconds> GetCheckInterval() { return processSettings().getCheckInterval(); }

}  // namespace qo::registry
