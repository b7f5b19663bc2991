/*
 * Filters messages by the level's name and sends each accepted one to the event log and to
 * standard error. The source is opened anew for each entry and closed when its pointer is
 * destroyed. For information and warnings a failing event log only adds a line on standard error,
 * while error() ends the process.
 */
#include "logger/logger_core.h"

#include "logger/entry_text.h"
#include "logger/process_exit.h"

namespace qo::logger {

Logger::Logger(EventLog& eventLog, LineWriter& lines) : eventLog_(eventLog), lines_(lines) {}

Outcome Logger::initEventLog(const std::string& name, const std::string& level) {
    // Set before registering, so that logging has its name and level even when the registration
    // fails.
    eventLogName_ = name;
    eventLogLevel_ = level;
    if (Outcome registered = eventLog_.registerSource(name); !registered) {
        return qo::Error("Initialiting eventlog failed: " + registered.error().message());
    }
    return {};
}

void Logger::debug(std::string_view msg) {
    // Passes info()'s own check as well, and is reported as Information with the label "Info".
    if (eventLogLevel_ == "debug") info(msg);
}

void Logger::info(std::string_view msg) {
    if (eventLogLevel_ == "info" || eventLogLevel_ == "debug") report(EventType::Information, "Info", msg);
}

void Logger::warning(std::string_view msg) {
    // An unknown or still empty level lets warnings through, while info() drops its messages.
    if (eventLogLevel_ != "error") report(EventType::Warning, "Warning", msg);
}

void Logger::error(std::string_view msg) {
    const std::string entry = entryText(msg);
    auto source = openSource();
    if (!source) {
        writeLine("Opening eventlog failed", source.error().message());
        endProcessNow(1);
    }
    if (Outcome written = (*source)->report(EventType::Error, entry); !written) {
        // Ending the process skips destructors: close the source first.
        source->reset();
        writeLine("Error failed", written.error().message());
        endProcessNow(1);
    }
    writeLine("Error", entry);
}

void Logger::fatalError(const qo::Error& logErr) {
    error(logErr.message());
    // Reached only when error() could use the event log; repeats the message without a label.
    lines_.writeLine(entryText(logErr.message()));
    endProcessNow(1);
}

Result<std::unique_ptr<EventSource>> Logger::openSource() {
    // Before initEventLog the name is empty: report() then still writes its line, but error() ends
    // the process.
    if (eventLogName_.empty()) return qo::Error("no event source name set");
    return eventLog_.open(eventLogName_);
}

void Logger::report(EventType type, std::string_view label, std::string_view msg) {
    const std::string entry = entryText(msg);
    auto source = openSource();
    if (!source) {
        writeLine("Opening eventlog failed", source.error().message());
    } else if (Outcome written = (*source)->report(type, entry); !written) {
        writeLine(std::string(label) + " failed", written.error().message());
    }
    // Written after a failure too, so the message still reaches standard error.
    writeLine(label, entry);
}

void Logger::writeLine(std::string_view label, std::string_view text) {
    std::string line(label);
    line += ": ";
    line += text;
    lines_.writeLine(line);
}

}  // namespace qo::logger
