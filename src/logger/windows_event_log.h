// The Windows Application event log (Windows build only).
#pragma once

#include "logger/event_log.h"

namespace qo::logger {

EventLog& windowsEventLog();

}  // namespace qo::logger
