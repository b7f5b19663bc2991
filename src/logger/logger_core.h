// The logger's behaviour over its world: an event log and a writer of
// standard-error lines. The free functions of
// logger.h run on the process logger (process_logger.h).
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"
#include "logger/event_log.h"
#include "logger/line_writer.h"

namespace qo::logger {

class Logger {
public:
    Logger(EventLog& eventLog, LineWriter& lines);

    Outcome initEventLog(const std::string& name, const std::string& level);
    void debug(std::string_view msg);
    void info(std::string_view msg);
    void warning(std::string_view msg);
    void error(std::string_view msg);
    [[noreturn]] void fatalError(const qo::Error& logErr);

private:
    Result<std::unique_ptr<EventSource>> openSource();
    void report(EventType type, std::string_view label, std::string_view msg);
    void writeLine(std::string_view label, std::string_view text);

    EventLog& eventLog_;
    LineWriter& lines_;
    // Written once by initEventLog before other tasks start, then only read.
    std::string eventLogName_;
    std::string eventLogLevel_;
};

}  // namespace qo::logger
