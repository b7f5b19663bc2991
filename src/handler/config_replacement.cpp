/*
 * Brings a beats agent's configuration to the version named in the server's answer. The new
 * content is fetched, extended with a generated output section, written as a replacement file and
 * tested by the beats agent before it takes the place of the current one. The restart and the
 * storing of the new version follow, in that order. A step that fails ends the sequence with its
 * error and leaves the later ones undone.
 */
#include "handler/config_replacement.h"

#include "api/api.h"
#include "api/errors.h"
#include "common/file_system.h"
#include "common/outside_text.h"
#include "common/replace_file.h"
#include "dns/host_name.h"
#include "logger/logger.h"

namespace qo::handler {

ConfigReplacement::ConfigReplacement(registry::SettingsStore& settings, api::ManagementServer& server,
                                     dns::ServerLocator& locator, beats::BeatsController& beats,
                                     beats::BeatsConfigTester& tester, config::BeatsPaths& paths)
    : settings_(settings), server_(server), locator_(locator), beats_(beats), tester_(tester), paths_(paths) {}

Outcome ConfigReplacement::checkVersionAndReplaceConfig(const beats::BeatsType& beatsType,
                                                        const std::string& responseVersion) {
    // Both versions must parse before anything is fetched; an unreadable stored version therefore
    // stops the update as an error.
    QO_ASSIGN_OR_RETURN(const std::string installedText, settings_.beatsConfigVersion(beatsType));
    QO_ASSIGN_OR_RETURN(const api::Version installed, api::ParseVersion(installedText));
    QO_ASSIGN_OR_RETURN(const api::Version wanted, api::ParseVersion(responseVersion));
    // Equality alone ends the work here, so a lower version than the installed one is put in place
    // too.
    if (installed == wanted) {
        logger::Debug("No new version of " + beatsType + " config available");
        return {};
    }

    Result<std::string> config = server_.GetAgentConfig(beatsType);
    if (!config) {
        // A configuration the server does not have is no failure. The stored version stays as it
        // is, so a later answer with the same version asks again.
        if (const auto* missing = config.error().as<api::BeatsConfigDoesNotExistError>()) {
            logger::Debug(api::beatsConfigDoesNotExistError(missing->beatsType).message());
            return {};
        }
        return std::move(config).error();
    }
    logger::Debug("Current version of " + beatsType + " config: " + installed.CanonicalText());
    // The content comes from outside and may span many lines, so its control characters are
    // escaped for the log.
    logger::Debug("New version of " + beatsType + " config: " + wanted.CanonicalText() +
                  ", config content: " + escapeControls(*config) + "\n");
    logger::Debug("Replacing config of " + beatsType + " with newer version");

    QO_ASSIGN_OR_RETURN(const std::string path, paths_.GetBeatsConfigPath(beatsType));
    // The section is built before the file is touched, and the file is
    // replaced whole: a beats agent must never find its configuration
    // without the output section, or it would ship nothing.
    QO_ASSIGN_OR_WRAP(std::string section, createOutputConf(), "Could not appnd output config to config file");
    // The returned path names the new file, which is what the test reads while the current
    // configuration is still in place.
    QO_ASSIGN_OR_WRAP(std::string written, writeReplacementFile(path, *config + section), "Could not replace config");
    // The running configuration, the stored version and the beats agent stay
    // as they are when the beats agent would not start from the new file.
    if (Outcome tested = tester_.TestConfig(beatsType, written); !tested) {
        (void)deleteFile(written);
        // The outcome of the deletion is ignored so that the caller gets the reason the validation
        // failed.
        return Error::wrap("Could not validate config", std::move(tested).error());
    }
    logger::Debug("Config validated by " + beatsType);
    QO_TRY_WRAP(putReplacementInPlace(path), "Could not replace config");

    QO_TRY(beats_.Restart(beatsType));
    // The version is stored last: if the restart fails, the old one remains on record and the next
    // answer with this version runs the replacement again.
    QO_TRY(storeAgentConfigVersion(settings_, beatsType, wanted));
    logger::Debug("Service [" + beatsType + "] was restarted with a newer config version");
    return {};
}

Outcome storeAgentConfigVersion(registry::SettingsStore& settings, const beats::BeatsType& beatsType,
                                const api::Version& version) {
    // The canonical text is stored, and the next check reads it back through the version parser.
    return settings.saveBeatsConfigVersion(beatsType, version.CanonicalText());
}

Result<std::string> ConfigReplacement::createOutputConf() {
    QO_ASSIGN_OR_WRAP(std::string host, locator_.GetQuorvaneHost(), "Could not determine remote server host");
    const char* mode = settings_.validateServerCertificate() ? "full" : "none";
    // The leading line break keeps the section apart from a configuration that does not end in
    // one. The two-space indents are YAML structure that puts the settings under output.logstash.
    // An IPv6 host such as fd00::1 appears as [fd00::1] before the port.
    return "\noutput.logstash:\n  hosts: " + dns::hostAndPort(host, LogstashOutputPort) +
           "\n  ssl.enabled: true\n  ssl.verification_mode: " + mode + "\n";
}

}  // namespace qo::handler
