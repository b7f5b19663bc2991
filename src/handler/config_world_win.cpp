/*
 * Fills the ConfigWorld with the process's settings and the free functions that fetch the
 * configuration, get the server's host, locate the file, restart the beats agent and replace file
 * content.
 */
#include "api/api.h"
#include "beats/beats.h"
#include "common/replace_file.h"
#include "config/paths.h"
#include "dns/dns.h"
#include "handler/config_replacement.h"
#include "registry/process_settings.h"

namespace qo::handler {

ConfigWorld processConfigWorld() {
    return ConfigWorld{
        .settings = &registry::processSettings(),
        .getAgentConfig = api::GetAgentConfig,
        .getQuorvaneHost = dns::GetQuorvaneHost,
        .beatsConfigPath = config::GetBeatsConfigPath,
        .restart = beats::Restart,
        .replaceFile = replaceFileContent,
    };
}

}  // namespace qo::handler
