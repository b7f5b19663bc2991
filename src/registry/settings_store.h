// The settings store: one typed member for each value it keeps, over the
// settings key and a random source. Value names and defaults live here and
// nowhere else. Each program builds one and hands it down.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/result.h"
#include "common/sha256_digest.h"
#include "registry/settings_key.h"
#include "registry/update_failure.h"

namespace qo::registry {

// Also taken where the stored interval cannot be read or used.
inline constexpr std::chrono::seconds kDefaultCheckInterval{120};
// The SRV service label used when the store holds none that can be read.
inline constexpr char kDefaultDnsPrefix[] = "quorvane";
// Named in the message that refuses its content.
inline constexpr char kDnsOverrideHostValueName[] = "dns_override_host";
// Named in the messages of a server refused for its certificate.
inline constexpr char kServerCaSha256ValueName[] = "server_ca_sha256";
// Named in the message that refuses its content.
inline constexpr char kUpdateFailureValueName[] = "update_failure";
// Also written by the installer, which keeps its password off any command line.
inline constexpr char kHttpsProxyValueName[] = "https_proxy";

// The two settings that say how the management server is found; both are
// set by the administrator only.
class DiscoverySettings {
public:
    virtual ~DiscoverySettings() = default;

    virtual Result<std::string> dnsOverrideHost() = 0;
    virtual Result<std::string> dnsPrefix() = 0;
};

// What the agent writes for an operator who looks at the machine: the
// version that runs, and when the server last accepted a report.
class LocalTruth {
public:
    virtual ~LocalTruth() = default;

    // "" when none was written yet.
    virtual Result<std::string> runningVersion() = 0;
    virtual Outcome saveRunningVersion(const std::string& version) = 0;
    // As "YYYY-MM-DDThh:mm:ssZ".
    virtual Outcome saveLastReportUtc(WallTime time) = 0;
};

// Set by the administrator only: whether the agent takes the versions the
// server offers.
class ServerUpdatesSetting {
public:
    virtual ~ServerUpdatesSetting() = default;

    // Yes when absent, empty or "yes"; any other text, and a value that
    // cannot be read, says no: versions are then managed on the machine.
    virtual bool serverUpdates() = 0;
};

// A value that cannot be read from an opened key is a KeyDoesNotExistError;
// where a member has a default, that is what it stands for,
// and an unopenable key stays an error of its own.
class SettingsStore final : public DiscoverySettings,
                            public UpdateFailureSettings,
                            public LocalTruth,
                            public ServerUpdatesSetting {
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

    // On unless exactly "disabled" and the server may turn it off, also when
    // the key cannot be opened; the default ("enabled") is stored.
    bool validateServerCertificate();
    // The server's wish. Turning the check off while the server may not is
    // refused, not stored, and said once (as information) each time the
    // server comes to that wish. A failure is only warned about.
    void saveValidateServerCertificate(bool validate);

    // Set by the administrator only. May the server turn the certificate
    // check off: yes when absent, empty or "yes"; any other text, and a value
    // that cannot be read, locks the check on. Nothing is stored.
    bool serverMayDisableVerification();

    // Set by the administrator only: the hashes one of which the server's
    // chain must hold (see server_ca_pins.h), none when absent. Malformed
    // text, or a value that is there but cannot be read, is an error, so
    // that the caller talks to no server rather than to any.
    Result<std::vector<Sha256Digest>> serverCaPins();

    // Set by the administrator only: the proxy and its exceptions, in the
    // form of the HTTPS_PROXY and NO_PROXY variables; "" when absent. A
    // value that cannot be read is warned about and taken as absent.
    std::string httpsProxy();
    std::string noProxy();

    bool serverUpdates() override;

    // Kept by the agent; an operator may delete it to allow the next try at
    // once.
    Result<std::optional<UpdateFailure>> updateFailure() override;
    Outcome saveUpdateFailure(const UpdateFailure& failure) override;
    Outcome clearUpdateFailure() override;

    Result<std::string> runningVersion() override;
    Outcome saveRunningVersion(const std::string& version) override;
    Outcome saveLastReportUtc(WallTime time) override;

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
    // An administrator's switch that is on unless it says otherwise: on when
    // absent, empty or "yes"; off for any other text and when unreadable.
    bool yesUnlessSaidOtherwise(const std::string& keyName);
    // Stores a default for a missing value; a failure is only warned about.
    void saveDefault(const std::string& keyName, const std::string& value);
    Result<std::string> createUUID();
    Result<std::string> storeNewUUID(SettingsKey& key);

    SettingsRoot& root_;
    RandomSource& random_;
    // Whether the refusal of the server's present wish to turn the check off
    // was said. Kept here, beside the refusal, because the store is the one
    // object that lives as long as the process and sees every such wish.
    std::atomic<bool> refusalSaid_{false};
};

}  // namespace qo::registry
