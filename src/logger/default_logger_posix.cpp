// The host build has no event log: entries are accepted and dropped, so the
// standard-error lines are the whole output there.
#include <ctime>

#include "logger/process_logger.h"

namespace qo::logger {
namespace {

class DroppingSource final : public EventSource {
public:
    Outcome report(EventType, const std::string&) override { return {}; }
};

class NoEventLog final : public EventLog {
public:
    Result<std::unique_ptr<EventSource>> open(const std::string&) override {
        return std::make_unique<DroppingSource>();
    }
    Outcome registerSource(const std::string&) override { return {}; }
};

LocalTime localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace

// Never destroyed: tasks still running while the process ends log through it.
Logger& defaultProcessLogger() {
    static Logger& logger = *new Logger(*new NoEventLog, *new StampedLineWriter(writeStandardError, localNow));
    return logger;
}

}  // namespace qo::logger
