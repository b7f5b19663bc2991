/*
 * Sends the free functions of settings.h to the replacement store when one is set, otherwise to
 * the platform's default. The choice is made anew on each call. The replacement is not owned, so
 * it must outlive its use here.
 */
#include "registry/process_settings.h"

#include <atomic>

#include "registry/settings.h"

namespace qo::registry {
namespace {

std::atomic<SettingsStore*> replacement{nullptr};

}  // namespace

SettingsStore& processSettings() {
    // Loaded once, so that the null test and the dereference see the same pointer.
    SettingsStore* store = replacement.load();
    return store != nullptr ? *store : defaultProcessSettings();
}

void setProcessSettings(SettingsStore* store) { replacement.store(store); }

std::string GetLogLevel() { return processSettings().logLevel(); }
bool ValidateServerCertificate() { return processSettings().validateServerCertificate(); }
void SaveValidateServerCertificate(bool validate) { processSettings().saveValidateServerCertificate(validate); }
Result<std::string> GetAgentUUID() { return processSettings().agentUUID(); }
Result<std::chrono::seconds> GetCheckInterval() { return processSettings().checkInterval(); }

}  // namespace qo::registry
