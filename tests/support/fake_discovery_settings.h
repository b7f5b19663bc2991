// The two discovery settings as the test sets them: nothing stored, or the
// text or error given. Each read is recorded, in order, in `calls`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "registry/errors.h"
#include "registry/settings_store.h"

namespace qo::testing {

class FakeDiscoverySettings : public registry::DiscoverySettings {
public:
    using SettingRead = std::optional<Result<std::string>>;

    Result<std::string> dnsOverrideHost() override { return read("dns_override_host", overrideHost); }
    Result<std::string> dnsPrefix() override { return read("dns_prefix", prefix); }

    std::vector<std::string> calls;
    SettingRead overrideHost;
    SettingRead prefix;

private:
    Result<std::string> read(const std::string& name, const SettingRead& setting) {
        calls.push_back(name);
        if (setting) return *setting;
        return Error::of(registry::KeyDoesNotExistError(name), "The system cannot find the file specified.");
    }
};

}  // namespace qo::testing
