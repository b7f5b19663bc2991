#include "registry/settings_store.h"

#include <array>

#include "logger/logger.h"
#include "registry/check_interval.h"
#include "registry/settings.h"
#include "registry/uuid.h"

namespace qo::registry {
namespace {

constexpr char kLogLevel[] = "log_level";
constexpr char kValidateServerCertificate[] = "validate_server_sertificate";
constexpr char kUuid[] = "uuid";
constexpr char kCheckInterval[] = "agent_check_inverval";

}  // namespace

SettingsStore::SettingsStore(SettingsRoot& root, RandomSource& random) : root_(root), random_(random) {}

Result<std::string> SettingsStore::getValue(const std::string& keyName) {
    auto key = root_.open();
    if (!key) return Error::wrap("Could not read or create a registry key [" + keyName + "]", key.error());
    auto value = (*key)->read(keyName);
    if (!value) {
        return Error::of(KeyDoesNotExistError(keyName), "Windows registry key [" + keyName + "] does not exist",
                         std::move(value).error());
    }
    return value;
}

Outcome SettingsStore::saveValue(const std::string& keyName, const std::string& value) {
    auto key = root_.open();
    if (!key) return Error::wrap("Could not create a registry key", key.error());
    if (Outcome written = (*key)->write(keyName, value); !written) {
        return Error::wrap("Could not save a registry key value", written.error());
    }
    return {};
}

Outcome SettingsStore::deleteValue(const std::string& keyName) {
    auto key = root_.open();
    if (!key) return Error::wrap("Could not create a registry key", key.error());
    if (Outcome removed = (*key)->remove(keyName); !removed) {
        return Error::wrap("Could not delete a registry key value", removed.error());
    }
    return {};
}

std::string SettingsStore::getLogLevel() {
    auto level = getValue(kLogLevel);
    if (level) return *level;
    if (level.error().is<KeyDoesNotExistError>()) saveDefault(kLogLevel, "info");
    return "info";
}

bool SettingsStore::validateServerCertificate() {
    auto setting = getValue(kValidateServerCertificate);
    if (setting) return *setting != "disabled";
    if (setting.error().is<KeyDoesNotExistError>()) saveDefault(kValidateServerCertificate, "enabled");
    return true;
}

void SettingsStore::saveValidateServerCertificate(bool validate) {
    saveDefault(kValidateServerCertificate, validate ? "enabled" : "disabled");
}

Result<std::string> SettingsStore::getAgentUUID() {
    auto key = root_.open();
    if (!key) return Error::wrap("Could not create a registry key", key.error());
    if (!(*key)->openedExisting()) {
        if (auto stored = storeNewUUID(**key); !stored) return std::move(stored).error();
    }
    auto uuid = (*key)->read(kUuid);
    if (uuid) return uuid;
    if (!uuid.error().is<ValueNotFound>()) return Error::wrap("Could not retrieve agent UUID", uuid.error());
    return storeNewUUID(**key);
}

Result<std::string> SettingsStore::createUUID() {
    std::array<unsigned char, 16> random{};
    if (Outcome filled = random_.fill(random.data(), random.size()); !filled) {
        return Error::wrap("Could not generate a UUID", filled.error());
    }
    return formatUuidV4(random);
}

Result<std::chrono::seconds> SettingsStore::getCheckInterval() {
    auto text = getValue(kCheckInterval);
    if (!text) {
        if (!text.error().is<KeyDoesNotExistError>()) return std::move(text).error();
        if (Outcome saved = saveValue(kCheckInterval, std::to_string(defaultCheckInterval.count())); !saved) {
            return std::move(saved).error();
        }
        logger::Debug("Check interval value not found, default: " + formatDuration(defaultCheckInterval));
        return defaultCheckInterval;
    }
    return parseCheckInterval(*text);
}

void SettingsStore::saveDefault(const std::string& keyName, const std::string& value) {
    if (Outcome saved = saveValue(keyName, value); !saved) {
        logger::Warning(Error::wrap("Could not create a registry key", saved.error()).message());
    }
}

// A UUID that could not be made whole is never stored.
Result<std::string> SettingsStore::storeNewUUID(SettingsKey& key) {
    auto uuid = createUUID();
    if (!uuid) return uuid;
    if (Outcome written = key.write(kUuid, *uuid); !written) {
        return Error::wrap("Could not save a registry key value", written.error());
    }
    return uuid;
}

}  // namespace qo::registry
