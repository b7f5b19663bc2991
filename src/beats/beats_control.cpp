#include "beats/beats_control.h"

#include <chrono>
#include <string_view>
#include <utility>
#include <vector>

#include "beats/errors.h"
#include "common/outside_text.h"
#include "logger/logger.h"
#include "servicecontrol/errors.h"
#include "servicecontrol/service_codes.h"
#include "servicecontrol/service_state.h"

namespace qo::beats {
namespace {

using servicecontrol::StateFailure;
using servicecontrol::StatePolicy;
using servicecontrol::StateReport;
using servicecontrol::StateStep;

constexpr auto kWaitSecondsForStopRound = std::chrono::seconds(2);
constexpr auto kWaitSecondsForStartRound = std::chrono::seconds(2);
constexpr int kAttemptBudget = 5;
// A `version` run takes well under a second, a process start on a loaded
// Wine a few: this leaves ample room and still frees a hung agent cycle.
constexpr auto kVersionRunBound = std::chrono::seconds(15);

// The request goes again in every round until the state is seen; a refused
// request ends the rounds at once, and once the budget is used up the state
// is not read again.
constexpr StatePolicy kStartRounds{.resend = true, .interval = kWaitSecondsForStartRound, .attempts = kAttemptBudget};
constexpr StatePolicy kStopRounds{.resend = true, .interval = kWaitSecondsForStopRound, .attempts = kAttemptBudget};

constexpr char kStatusFailure[] = "Could not get beats status";

// The first line with text of what a run wrote, standard output first, as a
// message may quote it.
std::string firstLineOf(const ProgramRun& run) {
    for (const std::string* written : {&run.standardOutput, &run.standardError}) {
        std::string_view rest = *written;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.find_first_not_of(" \t") != std::string_view::npos) return excerpt(line, kQuotedCharacters);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return {};
}

std::string startFailure(const BeatsType& beatsType) { return "Could not start service [" + beatsType + "]"; }
std::string stopFailure(const BeatsType& beatsType) { return "Could not stop service [" + beatsType + "]"; }

// A failed round under the operation's phrase: a failed request under it
// twice (once for the request, once for the round), a service the manager
// does not know as such.
Error roundFailure(const BeatsType& beatsType, const std::string& phrase, const StateFailure& failure) {
    if (failure.step == StateStep::ReadStatus) return Error::wrap(kStatusFailure, failure.cause);
    if (failure.step == StateStep::Open && servicecontrol::saysServiceDoesNotExist(failure.cause)) {
        return Error::wrap(phrase, servicecontrol::serviceDoesNotExist(beatsType, failure.cause));
    }
    return Error::wrap(phrase, Error::wrap(phrase, failure.cause));
}

}  // namespace

BeatsControl::BeatsControl(servicecontrol::ServiceControlManager& manager, Clock& clock, ProgramLauncher& launcher,
                           config::BeatsPaths& paths, FileIdentities& identities)
    : manager_(manager), clock_(clock), launcher_(launcher), paths_(paths), identities_(identities) {}

Result<State> BeatsControl::GetState(const BeatsType& beatsType) {
    QO_ASSIGN_OR_WRAP(auto status, servicecontrol::getSvcStatus(manager_, beatsType), kStatusFailure);
    return State{.NativeState = status.currentState};
}

Result<std::string> BeatsControl::GetVersion(const BeatsType& beatsType) {
    if (!IsBeatsType(beatsType)) return servicecontrol::serviceDoesNotExist(beatsType);
    QO_ASSIGN_OR_RETURN(const std::string exePath, paths_.GetBeatsExePath(beatsType));
    // An executable that cannot be identified is run every time; the run
    // then says what is wrong with it.
    const Result<FileIdentity> before = identities_.identify(exePath);
    std::lock_guard lock(versionsMutex_);
    if (before) {
        const auto known = versions_.find(beatsType);
        if (known != versions_.end() && known->second.executable == *before) return known->second.text;
    }
    versions_.erase(beatsType);
    Result<ProgramRun> run = launcher_.run(exePath, {"version"}, kVersionRunBound);
    if (!run) return serviceBinaryHasUnexpectedPath(beatsType, exePath, std::move(run).error());
    if (run->exitCode != 0) {
        return serviceBinaryHasUnexpectedPath(beatsType, exePath,
                                              Error("version exited with status " + std::to_string(run->exitCode)));
    }
    // Kept under the identity seen before the run: a file replaced during
    // the run is then run again next time.
    if (before) versions_[beatsType] = KnownVersion{*before, run->standardOutput};
    return std::move(run->standardOutput);
}

Outcome BeatsControl::TestConfig(const BeatsType& beatsType, const std::string& file) {
    if (!IsBeatsType(beatsType)) return servicecontrol::serviceDoesNotExist(beatsType);
    QO_ASSIGN_OR_RETURN(const std::string exePath, paths_.GetBeatsExePath(beatsType));
    QO_ASSIGN_OR_WRAP(ProgramRun run, launcher_.run(exePath, {"test", "config", "-c", file}, kConfigTestBound),
                      beatsType + " test config");
    if (run.exitCode == 0) return {};
    std::string said = beatsType + " test config exited with status " + std::to_string(run.exitCode);
    if (const std::string line = firstLineOf(run); !line.empty()) said += ": " + line;
    return Error(said);
}

Outcome BeatsControl::Start(const BeatsType& beatsType) { return retryStartService(beatsType); }

Outcome BeatsControl::Stop(const BeatsType& beatsType) { return retryStopService(beatsType); }

Outcome BeatsControl::Restart(const BeatsType& beatsType) {
    logger::Debug("Restarting service [" + beatsType + "]");
    QO_TRY_WRAP(retryStopService(beatsType), "Could not restart service [" + beatsType + "]");
    return retryStartService(beatsType);
}

Outcome BeatsControl::retryStartService(const BeatsType& beatsType) {
    const StateReport report =
        servicecontrol::bringToState(manager_, clock_, beatsType, servicecontrol::kStartRequest, kStartRounds);
    if (report.failure) {
        // The request passes a refused start on as the system gave it, so
        // it comes under the phrase once.
        if (report.failure->step == StateStep::Request) {
            return Error::wrap(startFailure(beatsType), report.failure->cause);
        }
        return roundFailure(beatsType, startFailure(beatsType), *report.failure);
    }
    if (report.ranOut) return serviceCanNotBeStarted(beatsType);
    return {};
}

Outcome BeatsControl::retryStopService(const BeatsType& beatsType) {
    const StateReport report =
        servicecontrol::bringToState(manager_, clock_, beatsType, servicecontrol::kStopRequest, kStopRounds);
    if (report.failure) return roundFailure(beatsType, stopFailure(beatsType), *report.failure);
    if (report.ranOut) return serviceCanNotBeStopped(beatsType);
    return {};
}

}  // namespace qo::beats
