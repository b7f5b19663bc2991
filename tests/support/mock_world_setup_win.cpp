// mock_world_setup: the Windows side of the mock server's test world
// (mock_world.py), one Wine start each way.
//
//   mock_world_setup.exe up CA_PEM SERVER_NAME INSTALL_DIR
//     trusts the CA in the machine's "Root" store, sets the setting
//     "dns_override_host" to SERVER_NAME (an empty name leaves it unset, so
//     that the agent looks the server up in DNS), installs
//     INSTALL_DIR\beats\<type>\<type>.exe as the service <type>, for
//     "filebeat" and "winlogbeat", and the agent program, when it lies in
//     INSTALL_DIR, as the agent's service;
//   mock_world_setup.exe down CA_PEM
//     undoes all of that; every step is tried, and each failure is reported.
//   mock_world_setup.exe state SERVICE
//     writes the service's state as Windows numbers it (1 stopped ... 7
//     paused) to standard output.
//
// Exits with 0, with 1 after a failure (reported on standard error), or with
// 2 for a command line it does not take.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "beats/beats.h"
#include "common/wide.h"
#include "config/product.h"
#include "support/registry_values.h"
#include "support/root_store_win.h"
#include "support/test_service.h"

namespace {

namespace fs = std::filesystem;

constexpr char kOverrideSetting[] = "dns_override_host";
const std::string kSettingsKey(qo::config::kSettingsKeyPath);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reports a failed step; true when the step succeeded.
bool done(const char* step, const qo::Outcome& outcome) {
    if (outcome) return true;
    std::fprintf(stderr, "mock_world_setup: %s: %s\n", step, outcome.error().message().c_str());
    return false;
}

int up(const fs::path& caPem, const std::string& serverName, const fs::path& installDir) {
    const std::string pem = readFile(caPem);
    if (pem.empty()) {
        std::fprintf(stderr, "mock_world_setup: no CA in %s\n", caPem.string().c_str());
        return 1;
    }
    if (!done("trusting the CA", qo::testing::addToRootStore(pem))) return 1;
    if (!serverName.empty() &&
        !done("setting the server's name", qo::testing::writeTextValue(kSettingsKey, kOverrideSetting, serverName))) {
        return 1;
    }
    for (const qo::beats::BeatsType& type : qo::beats::AllBeatsTypes) {
        const fs::path program = installDir / "beats" / type / (type + ".exe");
        if (!done("installing a beats service", qo::testing::installService(type, program))) return 1;
    }
    const fs::path agent = installDir / std::string(qo::config::kServiceExeName);
    if (fs::exists(agent) &&
        !done("installing the agent's service",
              qo::testing::installService(std::string(qo::config::kServiceName), agent))) {
        return 1;
    }
    return 0;
}

int down(const fs::path& caPem) {
    bool clean = done("removing the agent's service",
                      qo::testing::removeService(std::string(qo::config::kServiceName)));
    for (const qo::beats::BeatsType& type : qo::beats::AllBeatsTypes) {
        clean = done("removing a beats service", qo::testing::removeService(type)) && clean;
    }
    if (qo::testing::readRawValue(kSettingsKey, kOverrideSetting)) {
        clean =
            done("removing the server's name", qo::testing::deleteRawValue(kSettingsKey, kOverrideSetting)) && clean;
    }
    clean = done("forgetting the CA", qo::testing::removeFromRootStore(readFile(caPem))) && clean;
    return clean ? 0 : 1;
}

int state(const std::string& service) {
    const qo::Result<std::uint32_t> current = qo::testing::serviceState(service);
    if (!current) {
        std::fprintf(stderr, "mock_world_setup: reading the service's state: %s\n", current.error().message().c_str());
        return 1;
    }
    std::printf("%u", static_cast<unsigned>(current.value()));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"up" && argc == 5) return up(argv[2], qo::fromWide(argv[3]), argv[4]);
    if (command == L"down" && argc == 3) return down(argv[2]);
    if (command == L"state" && argc == 3) return state(qo::fromWide(argv[2]));
    std::fprintf(stderr, "usage: mock_world_setup.exe up CA_PEM SERVER_NAME INSTALL_DIR | down CA_PEM | state SERVICE\n");
    return 2;
}
