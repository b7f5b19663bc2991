// The two beats agents that run beside the agent as Windows services: their
// names, state and version, and start and stop with a small attempt budget.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/error.h"
#include "common/result.h"

namespace qo::beats {

// A beats agent's name: at once its service name, the name of its directory
// and the base name of its executable and configuration file.
using BeatsType = std::string;

inline const BeatsType Filebeat = "filebeat";
inline const BeatsType Winlogbeat = "winlogbeat";
// Every walk over the beats agents takes them in this order.
inline const std::array<BeatsType, 2> AllBeatsTypes{Filebeat, Winlogbeat};

// Whether `name` is one of the two beats agents; names are matched exactly.
inline bool IsBeatsType(const std::string& name) { return name == Filebeat || name == Winlogbeat; }

// A service state as the manager reports it (servicecontrol/service_codes.h).
struct State {
    std::uint32_t NativeState = 0;

    bool IsPending() const;
};

// A beats agent's service state and program version, as they are now.
class BeatsInspector {
public:
    virtual ~BeatsInspector() = default;

    // A service the manager does not know gives
    // servicecontrol::ServiceDoesNotExistError.
    virtual Result<State> GetState(const BeatsType& beatsType) = 0;
    // The whole standard output of the beats executable run with "version";
    // a name other than the two beats agents gives ServiceDoesNotExistError.
    virtual Result<std::string> GetVersion(const BeatsType& beatsType) = 0;
};

// Starting, stopping and restarting a beats agent's service, each within a
// small attempt budget.
class BeatsController {
public:
    virtual ~BeatsController() = default;

    virtual Outcome Start(const BeatsType& beatsType) = 0;
    virtual Outcome Stop(const BeatsType& beatsType) = 0;
    virtual Outcome Restart(const BeatsType& beatsType) = 0;
};

// A beats agent's own judgement of a configuration file before it is
// installed.
class BeatsConfigTester {
public:
    virtual ~BeatsConfigTester() = default;

    // Passes when the beats executable, run with "test config -c <file>",
    // exits with status 0; fails with its exit status and the first line it
    // wrote, or with why the run failed (it did not end in time, say).
    virtual Outcome TestConfig(const BeatsType& beatsType, const std::string& file) = 0;
};

}  // namespace qo::beats
