// The host build has no registry: the store cannot be opened there, which
// the store's callers meet as they would meet missing rights on Windows.
#include "registry/process_settings.h"

namespace qo::registry {
namespace {

class NoRegistry final : public SettingsRoot, public RandomSource {
public:
    Result<std::unique_ptr<SettingsKey>> open() override {
        return qo::Error("the settings store needs the Windows registry");
    }
    Outcome fill(unsigned char*, size_t) override { return qo::Error("no random source without the registry"); }
};

}  // namespace

// Never destroyed, like the Windows store.
SettingsStore& defaultProcessSettings() {
    static NoRegistry& registry = *new NoRegistry;
    static SettingsStore& store = *new SettingsStore(registry, registry);
    return store;
}

}  // namespace qo::registry
