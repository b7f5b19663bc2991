// Lines on standard error: "YYYY/MM/DD HH:MM:SS text", a line break added
// unless the text ends with one, each line written whole.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace qo::logger {

class LineWriter {
public:
    virtual ~LineWriter() = default;
    virtual void writeLine(std::string_view text) = 0;
};

struct LocalTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

std::string stampedLine(const LocalTime& time, std::string_view text);

class StampedLineWriter final : public LineWriter {
public:
    using Sink = std::function<void(std::string_view bytes)>;
    using LocalNow = std::function<LocalTime()>;

    StampedLineWriter(Sink sink, LocalNow localNow);
    void writeLine(std::string_view text) override;

private:
    Sink sink_;
    LocalNow localNow_;
    std::mutex mutex_;
};

// Writes the bytes to the C stream stderr and flushes it.
void writeStandardError(std::string_view bytes);

}  // namespace qo::logger
