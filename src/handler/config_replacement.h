// Installing the beats configuration the server hands out: fetched when its
// version differs from the one installed last, written whole with the output
// section that points the beats agent at the server, then the beats agent
// restarted and the version recorded.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "api/api.h"
#include "beats/beats.h"
#include "common/result.h"
#include "handler/version.h"
#include "registry/settings_store.h"

namespace qo::handler {

inline constexpr int LogstashOutputPort = 5044;

// What a replacement reads, fetches, writes and restarts; the process uses
// processConfigWorld().
struct ConfigWorld {
    registry::SettingsStore* settings = nullptr;
    std::function<Result<std::string>(const beats::BeatsType&)> getAgentConfig;
    std::function<Result<std::string>()> getQuorvaneHost;
    std::function<Result<std::string>(const beats::BeatsType&)> beatsConfigPath;
    std::function<Outcome(const beats::BeatsType&)> restart;
    std::function<Outcome(const std::string& path, std::string_view content)> replaceFile;
};

ConfigWorld processConfigWorld(api::ManagementServer& server);

// Does nothing but log when `responseVersion` equals the installed version
// or the server holds no configuration for the beats agent.
Outcome checkVersionAndReplaceConfig(const ConfigWorld& world, const beats::BeatsType& beatsType,
                                     const std::string& responseVersion);

Outcome storeAgentConfigVersion(registry::SettingsStore& settings, const beats::BeatsType& beatsType,
                                const Version& version);

// The section written after the server's configuration text.
Result<std::string> createOutputConf(const ConfigWorld& world);

}  // namespace qo::handler
