// The settings store: one typed member for each value it keeps, over the
// settings key and a random source. Value names and defaults live here and
// nowhere else. The free functions of settings.h run on the process store
// (process_settings.h).
#pragma once

#include <chrono>
#include <string>

#include "common/result.h"
#include "registry/settings_key.h"

namespace qo::registry {

// Also taken where the stored interval cannot be read or used.
inline constexpr std::chrono::seconds kDefaultCheckInterval{120};
// The SRV service label used when the store holds none that can be read.
inline constexpr char kDefaultDnsPrefix[] = "quorvane";
// Named in the message that refuses its content.
inline constexpr char kDnsOverrideHostValueName[] = "dns_override_host";

// The two settings that say how the management server is found; both are
// set by the administrator only.
class DiscoverySettings {
public:
    virtual ~DiscoverySettings() = default;

    virtual Result<std::string> dnsOverrideHost() = 0;
    virtual Result<std::string> dnsPrefix() = 0;
};

// A value that cannot be read from an opened key is a KeyDoesNotExistError
// (settings.h); where a member has a default, that is what it stands for,
// and an unopenable key stays an error of its own.
class SettingsStore final : public DiscoverySettings {
public:
    SettingsStore(SettingsRoot& root, RandomSource& random);

    // "info" also when the key cannot be opened; the default is stored.
    std::string logLevel();

    Result<std::string> dnsOverrideHost() override;
    Result<std::string> dnsPrefix() override;

    // The default is stored, and a failure to store it returned; stored text
    // that is no interval is an error.
    Result<std::chrono::seconds> checkInterval();
    Outcome saveCheckInterval(std::chrono::seconds interval);

    // On unless exactly "disabled", also when the key cannot be opened; the
    // default ("enabled") is stored.
    bool validateServerCertificate();
    // A failure is only warned about.
    void saveValidateServerCertificate(bool validate);

    // Made and stored once; made anew when the value is absent or the key is new.
    Result<std::string> agentUUID();

    Result<std::string> assignedID();
    Outcome saveAssignedID(const std::string& id);
    Outcome deleteAssignedID();

    // The installed configuration's version text, "0.0.0" (not stored) for
    // none.
    Result<std::string> beatsConfigVersion(const std::string& beatsType);
    Outcome saveBeatsConfigVersion(const std::string& beatsType, const std::string& version);

private:
    Result<std::string> getValue(const std::string& keyName);
    Outcome saveValue(const std::string& keyName, const std::string& value);
    Outcome deleteValue(const std::string& keyName);
    // Stores a default for a missing value; a failure is only warned about.
    void saveDefault(const std::string& keyName, const std::string& value);
    Result<std::string> createUUID();
    Result<std::string> storeNewUUID(SettingsKey& key);

    SettingsRoot& root_;
    RandomSource& random_;
};

}  // namespace qo::registry
