#include "service/service_host.h"

#include <memory>
#include <mutex>
#include <utility>

#include "logger/logger.h"
#include "service/failure_guard.h"
#include "service/request_gate.h"

namespace qo::service {
namespace {

// One run of the service, shared by the service's task (which reports its
// status) and the dispatcher's task (which delivers control requests). The
// service's task keeps it alive: once stopped is reported, Run may return
// while that task is still on its way out.
struct HostedService {
    HostedService(ServiceDispatcher& serviceDispatcher, Clock& clock, std::string serviceName,
                  OrchestratorService& serviceHandler)
        : dispatcher(serviceDispatcher), name(std::move(serviceName)), handler(serviceHandler), requests(clock) {}

    ServiceDispatcher& dispatcher;
    const std::string name;
    // The run loop; `controlHandler` is what takes the manager's requests.
    OrchestratorService& handler;
    ServiceDispatcher::ControlHandler controlHandler;
    std::mutex statusMutex;
    StatusHandle statusHandle = 0;
    ServiceStatus lastStatus;
    ChangeQueue requests;
    RequestGate gate{requests};
};

Outcome report(HostedService& service, const ServiceStatus& status) {
    std::lock_guard lock(service.statusMutex);
    QO_TRY(service.dispatcher.setStatus(service.statusHandle, status));
    service.lastStatus = status;
    return {};
}

Error reportFailure(const ServiceStatus& status, Error cause) {
    return Error::wrap("Could not report service status " + std::to_string(status.currentState), std::move(cause));
}

void deliver(HostedService& service, std::uint32_t control, std::uint32_t eventType, std::uintptr_t eventData) {
    ServiceStatus current;
    {
        std::lock_guard lock(service.statusMutex);
        current = service.lastStatus;
    }
    service.gate.deliver(ChangeRequest{
        .Cmd = control,
        .EventType = eventType,
        .EventData = eventData,
        .CurrentStatus = current,
        .Context = reinterpret_cast<std::uintptr_t>(&service.controlHandler),
    });
}

void serveUntilStopped(HostedService& service, const std::vector<std::string>& args) {
    // Windows ignores the name for an own-process service, Wine looks it up:
    // the manager knows the service by the name it started it under.
    const std::string& startedAs = args.empty() ? service.name : args.front();
    Result<StatusHandle> statusHandle = service.dispatcher.registerControlHandler(startedAs, service.controlHandler);
    if (!statusHandle) {
        logger::FatalError(Error::wrap(service.name + " service failed to run",
                                       Error::wrap("Could not register the control handler", statusHandle.error())));
    }
    {
        std::lock_guard lock(service.statusMutex);
        service.statusHandle = *statusHandle;
    }

    const ExitCode exit = service.handler.Execute(args, service.requests, [&service](const ServiceStatus& status) {
        if (Outcome reported = report(service, status); !reported) {
            logger::Warning(reportFailure(status, reported.error()).message());
        }
    });
    service.gate.close();

    ServiceStatus stopped{.currentState = servicecontrol::kStopped};
    if (exit.ssec) {
        stopped.win32ExitCode = kServiceSpecificErrorCode;
        stopped.serviceSpecificExitCode = exit.code;
    } else {
        stopped.win32ExitCode = exit.code;
    }
    if (Outcome reported = report(service, stopped); !reported) {
        logger::FatalError(reportFailure(stopped, reported.error()));
    }
}

}  // namespace

qo::Outcome Run(ServiceDispatcher& dispatcher, Clock& clock, const std::string& name, OrchestratorService& handler) {
    auto service = std::make_shared<HostedService>(dispatcher, clock, name, handler);
    // Called only while runDispatcher runs, and so while `service` lives.
    service->controlHandler = [hosted = service.get()](std::uint32_t control, std::uint32_t eventType,
                                                       std::uintptr_t eventData) {
        guarded([&] { deliver(*hosted, control, eventType, eventData); });
    };
    return dispatcher.runDispatcher(name, [service](const std::vector<std::string>& args) {
        guarded([&] { serveUntilStopped(*service, args); });
    });
}

}  // namespace qo::service
