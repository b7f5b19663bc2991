// A logger over a fake event log and a recording line writer. Both write to
// one journal, so a test sees the order of opens, entries, closes and lines.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf.h"
#include "logger/logger_core.h"
#include "logger/process_logger.h"

namespace qo::testing {

class LogJournal {
public:
    // With `echo`, every record is also written to stderr at once, for tests
    // whose process ends before the journal could be read.
    explicit LogJournal(bool echo = false) : echo_(echo) {}

    void add(std::string record) {
        std::lock_guard lock(mutex_);
        if (echo_) {
            std::fputs((record + "\n").c_str(), stderr);
            std::fflush(stderr);
        }
        records_.push_back(std::move(record));
    }

    std::vector<std::string> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

    // The standard-error lines alone, without their "line " mark.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& record : records()) {
            if (record.rfind("line ", 0) == 0) out.push_back(record.substr(5));
        }
        return out;
    }

    void clear() {
        std::lock_guard lock(mutex_);
        records_.clear();
    }

private:
    bool echo_;
    mutable std::mutex mutex_;
    std::vector<std::string> records_;
};

inline const char* eventTypeName(logger::EventType type) {
    switch (type) {
        case logger::EventType::Information: return "information";
        case logger::EventType::Warning: return "warning";
        case logger::EventType::Error: return "error";
    }
    return "?";
}

// Like Windows, it refuses an insertion string over 31,839 UTF-16 units
// (Wine takes any length).
class FakeEventLog final : public logger::EventLog {
public:
    static constexpr std::size_t kLongestInsertionString = 31839;

    explicit FakeEventLog(LogJournal& journal) : journal_(journal) {}

    bool failOpen = false;
    bool failReport = false;
    bool failRegister = false;

    Result<std::unique_ptr<logger::EventSource>> open(const std::string& sourceName) override {
        if (failOpen) return Error("access denied");
        journal_.add("open " + sourceName);
        return std::make_unique<Source>(*this);
    }

    Outcome registerSource(const std::string& sourceName) override {
        if (failRegister) return Error(sourceName + " registry key already exists");
        journal_.add("register " + sourceName);
        return {};
    }

private:
    class Source final : public logger::EventSource {
    public:
        explicit Source(FakeEventLog& log) : log_(log) {}
        ~Source() override { log_.journal_.add("close"); }

        Outcome report(logger::EventType type, const std::string& message) override {
            if (log_.failReport) return Error("log full");
            if (utf8ToUtf16(message).size() > kLongestInsertionString) return Error("The parameter is incorrect.");
            log_.journal_.add(std::string("report ") + eventTypeName(type) + " " + message);
            return {};
        }

    private:
        FakeEventLog& log_;
    };

    LogJournal& journal_;
};

class RecordingLineWriter final : public logger::LineWriter {
public:
    explicit RecordingLineWriter(LogJournal& journal) : journal_(journal) {}
    void writeLine(std::string_view text) override { journal_.add("line " + std::string(text)); }

private:
    LogJournal& journal_;
};

// For the scope of the object, the process logger (behind logger.h) is a
// logger over a fake event log at `level`, recording into `journal`.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& level, const std::string& source = "Quorvane Orchestrator")
        : eventLog_(journal), lines_(journal), logger_(eventLog_, lines_) {
        (void)logger_.initEventLog(source, level);
        journal.clear();
        logger::setProcessLogger(&logger_);
    }
    ~CapturedLog() { logger::setProcessLogger(nullptr); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    LogJournal journal;

private:
    FakeEventLog eventLog_;
    RecordingLineWriter lines_;
    logger::Logger logger_;
};

}  // namespace qo::testing
