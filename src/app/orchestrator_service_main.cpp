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
#include "app/command_line.h"
#include "app/program_end.h"
#include "beats/beats_control.h"
#include "client/process_environment.h"
#include "client/shared_client.h"
#include "client/winhttp_transport.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/wide.h"
#include "config/product.h"
#include "dns/windows_network.h"
#include "eventlog/channel_enum.h"
#include "logger/logger.h"
#include "registry/process_settings.h"
#include "registry/settings.h"
#include "service/agent_cycle.h"
#include "service/orchestrator_service.h"
#include "service/service_host.h"
#include "servicecontrol/service_control.h"

namespace {

// Built once and never destroyed: tasks the run loop does not wait for may
// still use them while the program ends.
qo::api::ManagementServer& buildManagementServer(const qo::client::Client& client) {
    auto& host = *new qo::api::SystemHostFacts(qo::user::systemHostApi(), qo::eventlog::systemEvtApi());
    return *new qo::api::ManagementApi(qo::registry::processSettings(), qo::dns::processServerLocator(), client,
                                       qo::systemClock(), qo::beats::systemBeatsControl(), host);
}

void runService(const std::string& name) {
    qo::logger::Debug("Running service " + name);
    const qo::client::Client& client =
        *qo::client::buildSharedClient(qo::registry::processSettings(), qo::systemClock(),
                                       qo::client::processEnvironment(), qo::client::makeWinHttpTransport(qo::systemClock()))
             .release();
    qo::api::ManagementServer& server = buildManagementServer(client);
    qo::service::OrchestratorService handler =
        qo::service::agentService(qo::service::processAgentWorld(server, client), &qo::registry::GetCheckInterval);
    if (const qo::Outcome ran =
            qo::service::Run(qo::service::windowsServiceDispatcher(), qo::systemClock(), name, handler);
        !ran) {
        qo::logger::Error(qo::Error::wrap(name + " service failed to run", ran.error()).message());
    }
    qo::logger::Debug(name + " service stopped");
}

// Binary mode: the text must reach the console byte for byte, "\n" included.
void writeStandardError(std::string_view text) {
    std::fflush(stderr);
    _setmode(_fileno(stderr), _O_BINARY);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(qo::fromWide(argv[i]));

    const std::string level = qo::registry::GetLogLevel();
    (void)qo::logger::InitEventLog(std::string(qo::config::kAgentEventSource), level);

    bool isWinSvc = false;
    if (const qo::Result<bool> detected = qo::service::IsWindowsService(); detected) {
        isWinSvc = *detected;
    } else {
        qo::logger::Error(qo::Error::wrap("Failed to resolve interactive session", detected.error()).message());
    }

    if (isWinSvc) {
        runService(std::string(qo::config::kServiceName));
        qo::app::EndProgram(0);
    }
    qo::servicecontrol::ServiceControl services(qo::servicecontrol::systemServiceControlManager(), qo::systemClock());
    qo::app::EndProgram(qo::app::RunCommandLine(args, services, &writeStandardError));
}
