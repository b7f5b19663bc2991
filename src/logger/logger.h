// The process-wide logger: entries in the Windows Application event log and
// time-stamped lines on standard error, filtered by the log level.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/result.h"

namespace qo::logger {

// Sets the source name and level (before any other task starts), then
// registers the event source under the Application log. The result is
// informational: logging works without the registration.
Outcome InitEventLog(const std::string& name, const std::string& level);

void Debug(std::string_view msg);
void Info(std::string_view msg);
void Warning(std::string_view msg);
// Ends the process with status 1 when the event log cannot be used.
void Error(std::string_view msg);
// Error() with the message, then ends the process with status 1.
[[noreturn]] void FatalError(const qo::Error& logErr);

}  // namespace qo::logger
