/*
 * Stamps text with a local time and passes it on as one line.
 */
#include "logger/line_writer.h"

#include <cstdio>
#include <utility>

namespace qo::logger {

std::string stampedLine(const LocalTime& time, std::string_view text) {
    // A four-digit year gives 20 characters and the terminator.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", time.year, time.month, time.day,
                  time.hour, time.minute, time.second);
    std::string line = stamp;
    line += text;
    // The stamp keeps `line` from being empty, so back() is valid even for empty text.
    if (line.back() != '\n') line += '\n';
    return line;
}

StampedLineWriter::StampedLineWriter(Sink sink, LocalNow localNow)
    : sink_(std::move(sink)), localNow_(std::move(localNow)) {}

void StampedLineWriter::writeLine(std::string_view text) {
    const std::string line = stampedLine(localNow_(), text);
    // Taken once the line is complete; it keeps concurrent lines from mixing in the sink.
    std::lock_guard lock(mutex_);
    sink_(line);
}

void writeStandardError(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace qo::logger
