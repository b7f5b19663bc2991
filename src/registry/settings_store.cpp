/*
 * Keeps the program's settings as text values, converting and defaulting them in typed members.
 * Nearly all of them go through getValue, saveValue and deleteValue, which open the key for one
 * operation and close it on return; agentUUID holds one key open for its whole sequence. Nothing
 * is cached, so a change made in the registry shows at the next read. Errors come in layers: a
 * failed open carries no kind of its own, a failed read is a KeyDoesNotExistError, and an absent
 * value is also a ValueNotFound beneath it. Which of these a member tests for decides when its
 * default applies.
 */
#include "registry/settings_store.h"

#include <array>

#include "logger/logger.h"
#include "registry/check_interval.h"
#include "registry/errors.h"
#include "registry/server_ca_pins.h"
#include "registry/uuid.h"

namespace qo::registry {
namespace {

// These texts are the names under which values are stored. Changing the spelling of one leaves
// values already written under it unread, and the default takes their place.
constexpr char kLogLevel[] = "log_level";
constexpr char kDnsPrefix[] = "dns_prefix";
constexpr char kCheckInterval[] = "agent_check_inverval";
constexpr char kValidateServerCertificate[] = "validate_server_sertificate";
constexpr char kServerMayDisableVerification[] = "server_may_disable_verification";
constexpr char kNoProxy[] = "no_proxy";
constexpr char kServerUpdates[] = "server_updates";
constexpr char kUuid[] = "uuid";
constexpr char kAssignedID[] = "assigned_id";
constexpr char kRunningVersion[] = "running_version";
constexpr char kLastReportUtc[] = "last_report_utc";
constexpr char kBeatsConfigVersionSuffix[] = "_config_version";

constexpr char kDefaultLogLevel[] = "info";
constexpr char kNoInstalledConfigVersion[] = "0.0.0";

// For example, "x" gives "x_config_version", so each type has a value of its own.
std::string beatsConfigVersionKey(const std::string& beatsType) { return beatsType + kBeatsConfigVersionSuffix; }

// The text, or "" for a value that is absent or cannot be read; the latter
// is warned about without the text, which may hold a password.
std::string optionalText(Result<std::string> value, const char* name) {
    if (value) return std::move(value).value();
    // A key that could not be opened also ends up here and is warned about; only true absence is
    // silent.
    if (!value.error().is<ValueNotFound>()) {
        logger::Warning(Error::wrap(std::string("Setting ") + name + " cannot be read, taken as absent", value.error())
                            .message());
    }
    return {};
}

}  // namespace

// Only references are kept, so both objects must outlive the store.
SettingsStore::SettingsStore(SettingsRoot& root, RandomSource& random) : root_(root), random_(random) {}

std::string SettingsStore::logLevel() {
    auto level = getValue(kLogLevel);
    if (level) return *level;
    // This kind also covers a value that is there but unreadable, which the default then replaces.
    // After a failed open nothing is written.
    if (level.error().is<KeyDoesNotExistError>()) saveDefault(kLogLevel, kDefaultLogLevel);
    return kDefaultLogLevel;
}

Result<std::string> SettingsStore::dnsOverrideHost() { return getValue(kDnsOverrideHostValueName); }

Result<std::string> SettingsStore::dnsPrefix() { return getValue(kDnsPrefix); }

Result<std::chrono::seconds> SettingsStore::checkInterval() {
    auto text = getValue(kCheckInterval);
    if (!text) {
        // The key itself could not be opened, so no default is stored or assumed; the caller gets
        // the error.
        if (!text.error().is<KeyDoesNotExistError>()) return std::move(text).error();
        QO_TRY(saveCheckInterval(kDefaultCheckInterval));
        logger::Debug("Check interval value not found, default: " + formatDuration(kDefaultCheckInterval));
        return kDefaultCheckInterval;
    }
    // Malformed text is reported and left in the registry, not replaced by the default.
    return parseCheckInterval(*text);
}

Outcome SettingsStore::saveCheckInterval(std::chrono::seconds interval) {
    // Written as a bare count, "120" for two minutes, because parseCheckInterval accepts no units.
    return saveValue(kCheckInterval, std::to_string(interval.count()));
}

bool SettingsStore::validateServerCertificate() {
    auto setting = getValue(kValidateServerCertificate);
    // The permission is looked up on each read, and only for "disabled". Withdrawing it therefore
    // turns the check back on even where "disabled" was stored earlier.
    if (setting) return *setting != "disabled" || !serverMayDisableVerification();
    if (setting.error().is<KeyDoesNotExistError>()) saveDefault(kValidateServerCertificate, "enabled");
    return true;
}

void SettingsStore::saveValidateServerCertificate(bool validate) {
    if (!validate && !serverMayDisableVerification()) {
        // exchange returns the former value, so of several simultaneous refusals only one logs.
        // Wishes of off, off, on, off log the first and the last, since the on between them clears
        // the flag.
        if (!refusalSaid_.exchange(true)) {
            logger::Info(std::string("The server asked not to check its certificate: refused, ") +
                         kServerMayDisableVerification + " is not \"yes\"");
        }
        return;
    }
    refusalSaid_ = false;
    saveDefault(kValidateServerCertificate, validate ? "enabled" : "disabled");
}

bool SettingsStore::serverMayDisableVerification() { return yesUnlessSaidOtherwise(kServerMayDisableVerification); }

std::string SettingsStore::httpsProxy() {
    return optionalText(getValue(kHttpsProxyValueName), kHttpsProxyValueName);
}

std::string SettingsStore::noProxy() { return optionalText(getValue(kNoProxy), kNoProxy); }

bool SettingsStore::serverUpdates() { return yesUnlessSaidOtherwise(kServerUpdates); }

Result<std::vector<Sha256Digest>> SettingsStore::serverCaPins() {
    auto text = getValue(kServerCaSha256ValueName);
    if (!text) {
        // Tests for ValueNotFound and not KeyDoesNotExistError: the wider kind would turn an
        // unreadable list of pins into no pins at all.
        if (text.error().is<ValueNotFound>()) return std::vector<Sha256Digest>{};
        return Error::wrap(std::string("Setting ") + kServerCaSha256ValueName + " cannot be read", text.error());
    }
    QO_ASSIGN_OR_WRAP(auto pins, parseServerCaPins(*text),
                      std::string("Setting ") + kServerCaSha256ValueName + " is malformed");
    return pins;
}

Result<std::optional<UpdateFailure>> SettingsStore::updateFailure() {
    auto text = getValue(kUpdateFailureValueName);
    if (!text) {
        // No record means no failure is remembered; an unreadable or malformed record stays an
        // error.
        if (text.error().is<ValueNotFound>()) return std::optional<UpdateFailure>();
        return std::move(text).error();
    }
    QO_ASSIGN_OR_RETURN(UpdateFailure failure, parseUpdateFailure(*text));
    return std::optional<UpdateFailure>(std::move(failure));
}

Outcome SettingsStore::saveUpdateFailure(const UpdateFailure& failure) {
    return saveValue(kUpdateFailureValueName, formatUpdateFailure(failure));
}

Outcome SettingsStore::clearUpdateFailure() {
    Outcome removed = deleteValue(kUpdateFailureValueName);
    // Clearing a record that is already gone counts as success. deleteValue has wrapped the error
    // by now, but its kind can still be tested for.
    if (!removed && removed.error().is<ValueNotFound>()) return {};
    return removed;
}

Result<std::string> SettingsStore::agentUUID() {
    QO_ASSIGN_OR_WRAP(auto key, root_.open(), "Could not create a registry key");
    // A key just created gets its UUID at once, and the read below then returns it from the store.
    // If storing fails, no UUID is handed out.
    if (!key->openedExisting()) {
        if (auto stored = storeNewUUID(*key); !stored) return std::move(stored).error();
    }
    auto uuid = key->read(kUuid);
    if (uuid) return uuid;
    // An unreadable UUID is not replaced, because a new one would change the agent's identity
    // toward the server.
    if (!uuid.error().is<ValueNotFound>()) return Error::wrap("Could not retrieve agent UUID", uuid.error());
    return storeNewUUID(*key);
}

Result<std::string> SettingsStore::runningVersion() {
    Result<std::string> stored = getValue(kRunningVersion);
    // Covers an unreadable value as well as an absent one; only a key that cannot be opened is
    // returned as an error.
    if (!stored && stored.error().is<KeyDoesNotExistError>()) return std::string();
    return stored;
}

Outcome SettingsStore::saveRunningVersion(const std::string& version) { return saveValue(kRunningVersion, version); }

Outcome SettingsStore::saveLastReportUtc(WallTime time) { return saveValue(kLastReportUtc, formatUtcTime(time)); }

Result<std::string> SettingsStore::assignedID() { return getValue(kAssignedID); }

Outcome SettingsStore::saveAssignedID(const std::string& id) { return saveValue(kAssignedID, id); }

// Unlike clearUpdateFailure, this returns an error when there is nothing to delete.
Outcome SettingsStore::deleteAssignedID() { return deleteValue(kAssignedID); }

Result<std::string> SettingsStore::beatsConfigVersion(const std::string& beatsType) {
    Result<std::string> stored = getValue(beatsConfigVersionKey(beatsType));
    if (!stored && stored.error().is<KeyDoesNotExistError>()) return std::string(kNoInstalledConfigVersion);
    return stored;
}

Outcome SettingsStore::saveBeatsConfigVersion(const std::string& beatsType, const std::string& version) {
    return saveValue(beatsConfigVersionKey(beatsType), version);
}

bool SettingsStore::yesUnlessSaidOtherwise(const std::string& keyName) {
    auto setting = getValue(keyName);
    // The comparison is exact, so "Yes" or "yes " says no.
    if (setting) return setting->empty() || *setting == "yes";
    // Only absence counts as yes. A failed open or read gives false, the restrictive answer for
    // both switches built on this.
    return setting.error().is<ValueNotFound>();
}

Result<std::string> SettingsStore::getValue(const std::string& keyName) {
    QO_ASSIGN_OR_WRAP(auto key, root_.open(), "Could not read or create a registry key [" + keyName + "]");
    auto value = key->read(keyName);
    if (!value) {
        // The cause is kept beneath the new kind, which lets callers still ask for ValueNotFound
        // and so separate absent from unreadable.
        return Error::of(KeyDoesNotExistError(keyName), "Windows registry key [" + keyName + "] does not exist",
                         std::move(value).error());
    }
    return value;
}

Outcome SettingsStore::saveValue(const std::string& keyName, const std::string& value) {
    QO_ASSIGN_OR_WRAP(auto key, root_.open(), "Could not create a registry key");
    QO_TRY_WRAP(key->write(keyName, value), "Could not save a registry key value");
    return {};
}

Outcome SettingsStore::deleteValue(const std::string& keyName) {
    QO_ASSIGN_OR_WRAP(auto key, root_.open(), "Could not create a registry key");
    QO_TRY_WRAP(key->remove(keyName), "Could not delete a registry key value");
    return {};
}

void SettingsStore::saveDefault(const std::string& keyName, const std::string& value) {
    if (Outcome saved = saveValue(keyName, value); !saved) {
        logger::Warning(Error::wrap("Could not create a registry key", saved.error()).message());
    }
}

Result<std::string> SettingsStore::createUUID() {
    std::array<unsigned char, 16> random{};
    // A failed fill ends here, before the zeroed array could be formatted as a UUID.
    QO_TRY_WRAP(random_.fill(random.data(), random.size()), "Could not generate a UUID");
    return formatUuidV4(random);
}

// A UUID that could not be made whole is never stored.
Result<std::string> SettingsStore::storeNewUUID(SettingsKey& key) {
    auto uuid = createUUID();
    if (!uuid) return uuid;
    // The UUID is returned only once it is written; otherwise the caller would use an identity
    // that the next call does not find.
    QO_TRY_WRAP(key.write(kUuid, *uuid), "Could not save a registry key value");
    return uuid;
}

}  // namespace qo::registry
