// quorvane-orchestrator-service.exe: run by the service control manager it
// is the agent's Windows service; from a console it controls that service.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "api/management_api.h"
#include "api/system_host_facts.h"
#include "app/agent_cycle.h"
#include "app/command_line.h"
#include "app/running_version.h"
#include "beats/beats_control.h"
#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/file_identity.h"
#include "common/file_system.h"
#include "common/process.h"
#include "common/wide.h"
#include "config/build_settings.h"
#include "config/paths.h"
#include "config/product.h"
#include "dns/first_use_locator.h"
#include "dns/random_source.h"
#include "dns/windows_network.h"
#include "eventlog/channel_enum.h"
#include "handler/config_replacement.h"
#include "handler/status_response.h"
#include "logger/logger.h"
#include "logger/process_exit.h"
#include "pe/pe.h"
#include "registry/registry_settings.h"
#include "registry/settings_key_rights_win.h"
#include "registry/settings_store.h"
#include "service/orchestrator_service.h"
#include "service/service_host.h"
#include "servicecontrol/service_control.h"
#include "update/self_update.h"
#include "update/failed_updates.h"
#include "update/update_coordination.h"
#include "update/update_handling.h"
#include "update/update_package.h"
#include "update/updater_lock.h"

namespace {

// The agent's objects, built once and never destroyed: tasks the run loop
// does not wait for may still use them while the program ends.
qo::app::AgentCycle& buildAgent(qo::registry::SettingsStore& settings) {
    // The objects are built in the order of their dependencies, since each constructor takes
    // references to objects made above it. A new object has to come after those it uses.
    qo::Clock& clock = qo::systemClock();
    // release() takes the client away from its owning pointer, which would otherwise destroy it at
    // the end of this statement and leave the server, the update package and the cycle with a
    // dangling reference.
    const qo::client::Client& client =
        *qo::client::buildSharedClient(settings, clock,
                                       qo::client::preferringSettings({settings.httpsProxy(), settings.noProxy()},
                                                                      qo::client::processEnvironment()),
                                       qo::client::makeWinHttpTransport(clock))
             .release();
    auto& network = *new qo::dns::WindowsNetwork(qo::user::systemHostApi());
    auto& locator = *new qo::dns::FirstUseLocator(settings, network, clock, qo::dns::seededRandomSource(),
                                                  std::string(qo::config::AppVersion));
    auto& layout = *new qo::config::InstallLayout;
    // One BeatsControl serves the server, the configuration replacement, the answer handling and
    // the cycle, so a version it remembers for an unchanged executable spares a new run whichever
    // of them asks.
    auto& beats = *new qo::beats::BeatsControl(qo::servicecontrol::systemServiceControlManager(), clock,
                                               qo::systemProgramLauncher(), layout,
                                               qo::systemFileIdentities());
    auto& host = *new qo::api::SystemHostFacts(qo::user::systemHostApi(), qo::eventlog::systemEvtApi());
    auto& server = *new qo::api::ManagementApi(settings, locator, client, clock, beats, host);
    auto& configs = *new qo::handler::ConfigReplacement(settings, server, locator, beats, beats, layout);
    auto& selfUpdate =
        *new qo::update::SelfUpdate(layout, qo::pe::systemSignedFileVerifier(), qo::systemFileOperations());
    // The update handling and the cycle must share this one object: the cycle's maintenance takes
    // its filesLock and asks updaterAtWork before it touches the update files, which would tell it
    // nothing if the handling used another.
    auto& coordination = *new qo::update::UpdateCoordination(clock);
    auto& package = *new qo::update::SystemUpdatePackage(client);
    auto& failures = *new qo::update::FailedUpdates(settings, qo::systemWallClock());
    auto& updaterLocks = *new qo::update::InstalledUpdaterLocks(layout);
    auto& updates = *new qo::update::UpdateHandling(
        qo::update::UpdateSettings{.autoUpdateEnabled = qo::config::IsAutoUpdateEnabled(),
                                   .appVersion = std::string(qo::config::AppVersion)},
        settings, locator, package, selfUpdate, layout, qo::systemProgramLauncher(), qo::systemFileOperations(),
        coordination, updaterLocks, failures);
    auto& answers = *new qo::handler::StatusResponseHandler(settings, beats, beats, configs, updates);
    // The client goes in as the kept connections that the cycle closes after its reports, so it
    // must be the one the server sends through. The settings go in as the place where the time of
    // each accepted report is written.
    return *new qo::app::AgentCycle(server, answers, client, selfUpdate, beats, coordination, updaterLocks, settings,
                                    clock, qo::systemWallClock());
}

// Prepares the settings, builds the agent and runs it under the service dispatcher. Failures on
// the way are logged and not returned, so the caller ends the process with status 0 either way.
void runService(const std::string& name, qo::registry::SettingsStore& settings) {
    qo::logger::Debug("Running service " + name);
    if (const qo::Outcome protectedKey = qo::registry::protectSettingsKey(); !protectedKey) {
        qo::logger::Warning(protectedKey.error().message());
    }
    // Done before the agent is built and run, so the version is recorded even when the service
    // then fails to run.
    qo::app::recordRunningVersion(settings, std::string(qo::config::AppVersion));
    // The interval is passed as a callback that asks the settings store at each call, not as a
    // value fixed at the start. It holds a reference, so the store must outlive the service.
    qo::service::OrchestratorService orchestrator = qo::app::agentService(
        buildAgent(settings), [&settings] { return settings.checkInterval(); }, qo::systemClock());
    if (const qo::Outcome ran =
            qo::service::Run(qo::service::windowsServiceDispatcher(), qo::systemClock(), name, orchestrator);
        !ran) {
        qo::logger::Error(qo::Error::wrap(name + " service failed to run", ran.error()).message());
    }
    qo::logger::Debug(name + " service stopped");
}

// Binary mode: the text must reach the console byte for byte, "\n" included.
void writeStandardError(std::string_view text) {
    // Text already buffered goes out before the mode changes, so it is still written in the mode
    // it was meant for. The stream stays in binary mode afterwards.
    std::fflush(stderr);
    _setmode(_fileno(stderr), _O_BINARY);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

// Sets up the settings and the log, finds out how the process was started, then either runs the
// service or carries out one console command. Both ways end in endProcessNow.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    // The program path stays at index 0, where RunCommandLine looks for it, and the command word
    // at index 1.
    for (int i = 0; i < argc; ++i) args.push_back(qo::fromWide(argv[i]));

    // The settings come before the event log because the log level is read from them.
    qo::registry::SettingsStore& settings = qo::registry::newRegistrySettings();
    (void)qo::logger::InitEventLog(std::string(qo::config::kAgentEventSource), settings.logLevel());

    // Stays false when the detection fails: the process then acts as the console program, and a
    // start without a command word ends in the usage text and status 2.
    bool isWinSvc = false;
    if (const qo::Result<bool> detected = qo::service::IsWindowsService(); detected) {
        isWinSvc = *detected;
    } else {
        qo::logger::Error(qo::Error::wrap("Failed to resolve interactive session", detected.error()).message());
    }

    if (isWinSvc) {
        runService(std::string(qo::config::kServiceName), settings);
        // The service path has to end here; going on would treat the arguments of the service
        // start as a console command.
        qo::logger::endProcessNow(0);
    }
    qo::servicecontrol::ServiceControl services(qo::servicecontrol::systemServiceControlManager(), qo::systemClock());
    // RunCommandLine has returned its status, 0 or 2, before endProcessNow is entered, so the
    // request has been made or the usage flushed by then.
    qo::logger::endProcessNow(qo::app::RunCommandLine(args, services, &writeStandardError));
}
