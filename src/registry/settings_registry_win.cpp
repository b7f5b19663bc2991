/*
 * Implements the settings store's key and random source over the Windows registry and the system's
 * random bytes. Opening the root gives a key object that owns its handle, and the store reads,
 * writes and removes values through it. A missing value is turned into ValueNotFound here, so that
 * the store can tell it from a failed read without knowing Windows error codes.
 */
#include "common/random_bytes.h"
#include "common/reg_key.h"
#include "config/product.h"
#include "registry/errors.h"
#include "registry/registry_settings.h"

namespace qo::registry {
namespace {

class RegistrySettingsKey final : public SettingsKey {
public:
    explicit RegistrySettingsKey(CreatedRegKey created) : created_(std::move(created)) {}

    bool openedExisting() const override { return created_.openedExisting; }

    Result<std::string> read(const std::string& name) override {
        Result<std::string> text = created_.key.readText(name);
        // Only this code means absent. Other failures, such as a value of the wrong type, pass
        // unchanged; the original error is kept as the cause.
        if (!text && holdsSystemError(text.error(), ERROR_FILE_NOT_FOUND)) {
            return Error::of(ValueNotFound(), text.error().message(), text.error());
        }
        return text;
    }

    Outcome write(const std::string& name, const std::string& value) override {
        return created_.key.writeText(name, value);
    }

    Outcome remove(const std::string& name) override {
        Outcome removed = created_.key.deleteValue(name);
        if (!removed && holdsSystemError(removed.error(), ERROR_FILE_NOT_FOUND)) {
            return Error::of(ValueNotFound(), removed.error().message(), removed.error());
        }
        return removed;
    }

private:
    CreatedRegKey created_;
};

}  // namespace

// The 64-bit program sees the native registry view without KEY_WOW64_64KEY.
Result<std::unique_ptr<SettingsKey>> RegistrySettingsRoot::open() {
    // Asks for no more than reading and writing values, the only operations that SettingsKey
    // offers.
    QO_ASSIGN_OR_RETURN(CreatedRegKey created,
                        RegKey::create(HKEY_LOCAL_MACHINE, config::kSettingsKeyPath, KEY_QUERY_VALUE | KEY_SET_VALUE));
    return std::make_unique<RegistrySettingsKey>(std::move(created));
}

Outcome SystemRandom::fill(unsigned char* bytes, std::size_t size) { return fillRandomBytes({bytes, size}); }

// The root and the random source are left alive too, because the store keeps references to them.
// Each call makes a separate store.
SettingsStore& newRegistrySettings() { return *new SettingsStore(*new RegistrySettingsRoot, *new SystemRandom); }

}  // namespace qo::registry
