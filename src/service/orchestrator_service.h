// The service run loop: reports the service's status, runs the agent cycle
// at start and on every tick of the check interval, writes the errors of the
// agent's work as warnings and answers control requests. It knows the
// agent's work only as the three actions it is built with.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/channel.h"
#include "common/clock.h"
#include "common/error.h"
#include "common/error_sink.h"
#include "common/result.h"
#include "common/ticker.h"
#include "service/service_types.h"
#include "service/warning_throttle.h"

namespace qo::service {

using ErrorQueue = ErrorSink;
using ChangeQueue = Channel<ChangeRequest>;
using StatusSink = std::function<void(const ServiceStatus&)>;

// Runs on the run loop's task; may reset the ticker. `errorHandler` handles
// nothing: it is the queue the cycle's errors go to, each written as a warning.
using AgentCycle = std::function<void(Ticker& ticker, ErrorQueue& errorHandler)>;
// Runs once, on a task of its own, after the first cycle.
using StartupMaintenance = std::function<void(ErrorQueue& errorHandler)>;
// Runs on a stop or shutdown request, before stop pending is reported.
using ShutdownAction = std::function<void()>;
using CheckIntervalReader = std::function<Result<std::chrono::seconds>()>;

// What the host reports to Windows once Execute has returned.
struct ExitCode {
    bool ssec = false;  // the code is service-specific
    std::uint32_t code = 0;
};

class OrchestratorService {
public:
    OrchestratorService(AgentCycle agentCycle, StartupMaintenance startupMaintenance,
                        ShutdownAction shutdownAction, CheckIntervalReader checkInterval, Clock& clock);

    // Returns when a stop or shutdown request has been handled. `args` (the
    // service's start arguments) are not used. `changes` takes the service's
    // status reports for the service control manager, not changes to make.
    ExitCode Execute(const std::vector<std::string>& args, ChangeQueue& r, const StatusSink& changes);

private:
    // Reads the check interval; ends the process when it cannot be read.
    Ticker startTicker();
    void runLoop(Ticker& ticker, const std::shared_ptr<ErrorQueue>& errorHandler, ChangeQueue& r,
                 const StatusSink& changes);
    // Any request but stop and shutdown.
    void handle(const ChangeRequest& request, const StatusSink& changes, WarningThrottle& unexpectedControl);

    AgentCycle agentCycle_;
    StartupMaintenance startupMaintenance_;
    ShutdownAction shutdownAction_;
    CheckIntervalReader checkInterval_;
    Clock& clock_;
};

}  // namespace qo::service
