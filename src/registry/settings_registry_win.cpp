#include <windows.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "common/random_bytes.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "config/product.h"
#include "registry/process_settings.h"

#undef ERROR

namespace qo::registry {
namespace {

class RegistrySettingsKey final : public SettingsKey {
public:
    RegistrySettingsKey(UniqueRegKey key, bool openedExisting) : key_(std::move(key)), openedExisting_(openedExisting) {}

    bool openedExisting() const override { return openedExisting_; }

    Result<std::string> read(const std::string& name) override {
        const std::wstring wideName = toWide(name);
        std::vector<BYTE> data;
        DWORD type = 0;
        for (;;) {
            auto size = static_cast<DWORD>(data.size());
            const LSTATUS rc =
                RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
            if (rc == ERROR_FILE_NOT_FOUND) return Error::of(ValueNotFound(), systemError(rc).message());
            const bool grew = rc == ERROR_MORE_DATA || (rc == ERROR_SUCCESS && data.empty() && size > 0);
            if (grew) {
                data.resize(size);
                continue;
            }
            if (rc != ERROR_SUCCESS) return systemError(rc);
            data.resize(size);
            break;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            return Error("registry value [" + name + "] is of type " + std::to_string(type) + ", not a text");
        }
        std::wstring text(data.size() / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
        text.resize(std::wcslen(text.c_str()));
        return fromWide(text);
    }

    Outcome write(const std::string& name, const std::string& value) override {
        const std::wstring wide = toWide(value);
        const auto size = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
        const LSTATUS rc = RegSetValueExW(key_.get(), toWide(name).c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(wide.c_str()), size);
        if (rc != ERROR_SUCCESS) return systemError(rc);
        return {};
    }

    Outcome remove(const std::string& name) override {
        const LSTATUS rc = RegDeleteValueW(key_.get(), toWide(name).c_str());
        if (rc != ERROR_SUCCESS) return systemError(rc);
        return {};
    }

private:
    UniqueRegKey key_;
    bool openedExisting_;
};

// The 64-bit program sees the native registry view without KEY_WOW64_64KEY.
class RegistrySettingsRoot final : public SettingsRoot {
public:
    Result<std::unique_ptr<SettingsKey>> open() override {
        UniqueRegKey key;
        DWORD disposition = 0;
        const LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, toWide(config::kSettingsKeyPath).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                                           key.put(), &disposition);
        if (rc != ERROR_SUCCESS) return systemError(rc);
        return std::make_unique<RegistrySettingsKey>(std::move(key), disposition == REG_OPENED_EXISTING_KEY);
    }
};

class SystemRandom final : public RandomSource {
public:
    Outcome fill(unsigned char* bytes, size_t size) override { return fillRandomBytes({bytes, size}); }
};

}  // namespace

SettingsStore& defaultProcessSettings() {
    static RegistrySettingsRoot root;
    static SystemRandom random;
    static SettingsStore store(root, random);
    return store;
}

}  // namespace qo::registry
