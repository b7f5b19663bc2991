/*
 * Sends each free logging function to whatever processLogger() returns at that moment, so a
 * swapped logger takes effect from the next call on.
 */
#include "logger/process_logger.h"

#include <atomic>

#include "logger/logger.h"

namespace qo::logger {
namespace {

// Not owned: nothing here deletes the logger, so it must stay alive while it is in place.
std::atomic<Logger*> replacement{nullptr};

}  // namespace

Logger& processLogger() {
    // Loaded once, so that the null test and the dereference see the same pointer.
    Logger* logger = replacement.load();
    return logger != nullptr ? *logger : defaultProcessLogger();
}

void setProcessLogger(Logger* logger) { replacement.store(logger); }

Outcome InitEventLog(const std::string& name, const std::string& level) {
    return processLogger().initEventLog(name, level);
}

void Debug(std::string_view msg) { processLogger().debug(msg); }
void Info(std::string_view msg) { processLogger().info(msg); }
void Warning(std::string_view msg) { processLogger().warning(msg); }
void Error(std::string_view msg) { processLogger().error(msg); }
void FatalError(const qo::Error& logErr) { processLogger().fatalError(logErr); }

}  // namespace qo::logger
