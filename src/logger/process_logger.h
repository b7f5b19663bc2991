// The logger behind the free functions of logger.h. Each platform provides
// its default; a test may put a logger of its own in place.
#pragma once

#include "logger/logger_core.h"

namespace qo::logger {

Logger& processLogger();

// Makes `logger` the process logger; nullptr restores the default.
void setProcessLogger(Logger* logger);

// The platform's own logger (defined once per platform).
Logger& defaultProcessLogger();

}  // namespace qo::logger
