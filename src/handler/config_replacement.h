// Installing the beats configuration the server hands out: fetched when its
// version differs from the one installed last, written whole with the output
// section that points the beats agent at the server, tested by the beats
// agent itself, then put in place, the beats agent restarted and the version
// recorded. A configuration the beats agent rejects is never installed.
#pragma once

#include <string>

#include "api/api.h"
#include "api/version.h"
#include "beats/beats.h"
#include "common/result.h"
#include "config/paths.h"
#include "dns/dns.h"
#include "registry/settings_store.h"

namespace qo::handler {

inline constexpr int LogstashOutputPort = 5044;

// The configuration replacement as the status answer's handling reaches it.
class ConfigInstaller {
public:
    virtual ~ConfigInstaller() = default;

    // Does nothing but log when `responseVersion` equals the installed
    // version or the server holds no configuration for the beats agent.
    virtual Outcome checkVersionAndReplaceConfig(const beats::BeatsType& beatsType,
                                                 const std::string& responseVersion) = 0;
};

class ConfigReplacement final : public ConfigInstaller {
public:
    ConfigReplacement(registry::SettingsStore& settings, api::ManagementServer& server, dns::ServerLocator& locator,
                      beats::BeatsController& beats, beats::BeatsConfigTester& tester, config::BeatsPaths& paths);

    Outcome checkVersionAndReplaceConfig(const beats::BeatsType& beatsType,
                                         const std::string& responseVersion) override;

    // The section written after the server's configuration text.
    Result<std::string> createOutputConf();

private:
    registry::SettingsStore& settings_;
    api::ManagementServer& server_;
    dns::ServerLocator& locator_;
    beats::BeatsController& beats_;
    beats::BeatsConfigTester& tester_;
    config::BeatsPaths& paths_;
};

Outcome storeAgentConfigVersion(registry::SettingsStore& settings, const beats::BeatsType& beatsType,
                                const api::Version& version);

}  // namespace qo::handler
