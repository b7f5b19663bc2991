#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "logger/process_logger.h"
#include "logger/windows_event_log.h"

#undef ERROR

namespace qo::logger {
namespace {

LocalTime localNow() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

// Text mode would turn every "\n" into "\r\n".
StampedLineWriter::Sink binaryStandardError() {
    _setmode(_fileno(stderr), _O_BINARY);
    return writeStandardError;
}

}  // namespace

// Never destroyed: tasks still running while the process ends log through it.
Logger& defaultProcessLogger() {
    static Logger& logger = *new Logger(windowsEventLog(), *new StampedLineWriter(binaryStandardError(), localNow));
    return logger;
}

}  // namespace qo::logger
