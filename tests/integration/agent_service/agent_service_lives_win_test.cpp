// The agent installed as its real service and started and stopped many
// times in a row: every service process must end by itself, soon after its
// stop, with status 0, and no process may fault meanwhile. A service's own
// output goes nowhere, so a fault is seen through the AeDebug debugger entry,
// which Wine runs for every unhandled fault (fault_recorder_win.cpp).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/bin_dir.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"
#include "support/test_service.h"

namespace qo::app {
namespace {

using namespace std::chrono_literals;
using qo::testing::IsOk;

const std::string kAgentService = "quorvane-orchestrator-service";
const std::string kAeDebugKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
// One stop in about 35 crashed before the host kept its state alive.
constexpr int kLives = 100;
constexpr auto kStateBound = 10s;
constexpr auto kProcessEndBound = 10s;
constexpr auto kStatePollInterval = 10ms;
constexpr int kStartAttempts = 3;
constexpr auto kStartRetryPause = 200ms;

// Puts the fault recorder in as the prefix's debugger, and the old entry
// back afterwards.
class FaultRecorder {
public:
    static Result<FaultRecorder> install(const std::filesystem::path& recorder, const std::filesystem::path& log) {
        FaultRecorder installed(log);
        for (const char* name : {"Debugger", "Auto"}) {
            auto previous = qo::testing::readRawValue(kAeDebugKey, name);
            if (previous) installed.previous_.emplace_back(name, *previous);
        }
        const std::u16string debugger = u"\"" + recorder.u16string() + u"\" %ld %ld \"" + log.u16string() + u"\"";
        QO_TRY(qo::testing::writeRawValue(kAeDebugKey, "Debugger",
                                          {qo::testing::kRegSz, qo::testing::utf16z(debugger)}));
        QO_TRY(qo::testing::writeRawValue(kAeDebugKey, "Auto", {qo::testing::kRegSz, qo::testing::utf16z(u"1")}));
        return installed;
    }

    FaultRecorder(FaultRecorder&&) = default;
    ~FaultRecorder() {
        for (const auto& [name, value] : previous_) (void)qo::testing::writeRawValue(kAeDebugKey, name, value);
    }

    std::string faults() const {
        std::ifstream in(log_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    explicit FaultRecorder(std::filesystem::path log) : log_(std::move(log)) { std::filesystem::remove(log_); }

    std::filesystem::path log_;
    std::vector<std::pair<std::string, qo::testing::RawValue>> previous_;
};

Result<SERVICE_STATUS_PROCESS> queryStatus(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed)) {
        return Error::wrap("QueryServiceStatusEx", lastSystemError());
    }
    return status;
}

// The manager's view changes as the real service process moves on: polled.
Result<SERVICE_STATUS_PROCESS> awaitState(SC_HANDLE service, DWORD state) {
    const auto deadline = std::chrono::steady_clock::now() + kStateBound;
    for (;;) {
        QO_ASSIGN_OR_RETURN(const SERVICE_STATUS_PROCESS status, queryStatus(service));
        if (status.dwCurrentState == state) return status;
        if (std::chrono::steady_clock::now() > deadline) {
            return Error("the service stayed in state " + std::to_string(status.dwCurrentState) + " instead of " +
                         std::to_string(state));
        }
        std::this_thread::sleep_for(kStatePollInterval);
    }
}

// One life: start, running, stop; the process it ran in has ended, with
// this status.
// Wine's service manager now and then refuses a start with "Internal error"
// right after the service stopped, while it still lets go of the ended
// process; Windows' does not. That is not the agent's doing, so the start
// is asked for again.
Outcome startService(SC_HANDLE service) {
    for (int attempt = 1;; ++attempt) {
        if (StartServiceW(service, 0, nullptr)) return {};
        Error refused = lastSystemError();
        if (!holdsSystemError(refused, ERROR_INTERNAL_ERROR) || attempt == kStartAttempts) {
            return Error::wrap("StartServiceW", std::move(refused));
        }
        std::this_thread::sleep_for(kStartRetryPause);
    }
}

Result<DWORD> liveOnce(SC_HANDLE service) {
    QO_TRY(startService(service));
    QO_ASSIGN_OR_RETURN(const SERVICE_STATUS_PROCESS running, awaitState(service, SERVICE_RUNNING));
    UniqueKernelHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, running.dwProcessId));
    if (!process) return Error::wrap("OpenProcess", lastSystemError());

    SERVICE_STATUS stopping{};
    if (!ControlService(service, SERVICE_CONTROL_STOP, &stopping)) {
        return Error::wrap("ControlService stop", lastSystemError());
    }
    const DWORD waited = WaitForSingleObject(
        process.get(), static_cast<DWORD>(std::chrono::milliseconds(kProcessEndBound).count()));
    if (waited != WAIT_OBJECT_0) return Error("the service process did not end after its stop");
    QO_TRY(awaitState(service, SERVICE_STOPPED));
    DWORD status = 0;
    if (!GetExitCodeProcess(process.get(), &status)) return Error::wrap("GetExitCodeProcess", lastSystemError());
    return status;
}

TEST(AgentServiceLives, EveryStopEndsTheServiceProcessWithStatusZeroAndNoFault) {
    const auto bin = qo::testing::binDir();
    ASSERT_THAT(bin, IsOk());
    auto installed = qo::testing::TestService::install(kAgentService, *bin / "quorvane-orchestrator-service.exe");
    ASSERT_THAT(installed, IsOk());
    auto recorder = FaultRecorder::install(*bin / "fault_recorder.exe", *bin / "agent_service_faults.log");
    ASSERT_THAT(recorder, IsOk());

    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(manager) << lastSystemError().message();
    UniqueServiceHandle service(OpenServiceW(manager.get(), toWide(kAgentService).c_str(),
                                             SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(service) << lastSystemError().message();

    for (int life = 1; life <= kLives; ++life) {
        const Result<DWORD> ended = liveOnce(service.get());
        ASSERT_THAT(ended, IsOk()) << "life " << life;
        ASSERT_EQ(*ended, 0u) << "life " << life << " ended with status 0x" << std::hex << *ended << "; "
                              << recorder->faults();
    }
    EXPECT_EQ(recorder->faults(), "");

    // The manager drops the service only once every handle to it is closed.
    service.reset();
    manager.reset();
    EXPECT_THAT(installed->remove(), IsOk());
}

}  // namespace
}  // namespace qo::app
