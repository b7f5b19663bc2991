// The event log as the logger sees it: a source opened by name that reports
// entries and is closed when destroyed, and the registration of a source.
#pragma once

#include <memory>
#include <string>

#include "common/result.h"

namespace qo::logger {

enum class EventType { Information, Warning, Error };

class EventSource {
public:
    virtual ~EventSource() = default;
    virtual Outcome report(EventType type, const std::string& message) = 0;
};

class EventLog {
public:
    virtual ~EventLog() = default;
    virtual Result<std::unique_ptr<EventSource>> open(const std::string& sourceName) = 0;
    virtual Outcome registerSource(const std::string& sourceName) = 0;
};

}  // namespace qo::logger
