/*
 * Drives the logger against a fake event log and a recording line writer that share one journal,
 * so an expectation is an ordered list of what reached either output. LoggerWorld wires these
 * together, and its initialised() sets source and level and then clears the journal, leaving just
 * the effects of the write under test. A normal write opens the source, reports, echoes a line and
 * closes. When the event log fails, info and warning carry on, whereas error ends the process with
 * status 1, which the death tests observe from a child process.
 */
#include "logger/logger_core.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/utf.h"
#include "logger/entry_text.h"
#include "logger/logger.h"
#include "support/fake_event_log.h"

namespace qo::logger {
namespace {

using qo::testing::CapturedLog;
using qo::testing::FakeEventLog;
using qo::testing::LogJournal;
using qo::testing::RecordingLineWriter;
using Records = std::vector<std::string>;

constexpr char kSource[] = "Quorvane Orchestrator";

// Members are constructed in declaration order: the journal must come before the two fakes that
// are given it, and the logger after both. With echo set, the journal also writes its records to
// standard error.
struct LoggerWorld {
    explicit LoggerWorld(bool echo = false) : journal(echo), eventLog(journal), lines(journal) {}

    // Clearing the journal drops the "register" record, so tests that use this list only what
    // follows. The returned reference is valid only as long as this world.
    Logger& initialised(const std::string& level) {
        EXPECT_TRUE(logger.initEventLog(kSource, level).ok());
        journal.clear();
        return logger;
    }

    LogJournal journal;
    FakeEventLog eventLog;
    RecordingLineWriter lines;
    Logger logger{eventLog, lines};
};

struct LevelCase {
    std::string level;
    bool debug, info, warning, error;
};

// Level names are matched exactly: "INFO" and "ERROR" act like "" and "warning", letting warnings
// and errors through. So a misspelt "ERROR" logs more than "error", and "Debug" less than "debug".
TEST(Logger, LevelDecidesWhichOperationsWrite) {
    const LevelCase cases[] = {
        {"debug", true, true, true, true},    {"info", false, true, true, true},
        {"error", false, false, false, true}, {"", false, false, true, true},
        {"warning", false, false, true, true}, {"Debug", false, false, true, true},
        {"INFO", false, false, true, true},   {"ERROR", false, false, true, true},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE("level \"" + c.level + "\"");
        LoggerWorld world;
        Logger& logger = world.initialised(c.level);
        logger.debug("d");
        logger.info("i");
        logger.warning("w");
        logger.error("e");

        // Built in the order of the calls above. A debug message carries the label "Info", so only
        // its text "d" tells it from the info line. lines() leaves out the open, report and close
        // records.
        Records expected;
        if (c.debug) expected.push_back("Info: d");
        if (c.info) expected.push_back("Info: i");
        if (c.warning) expected.push_back("Warning: w");
        if (c.error) expected.push_back("Error: e");
        EXPECT_EQ(world.journal.lines(), expected);
    }
}

// The level is "debug" so that all four operations write. Debug and info both report the type
// "information".
TEST(Logger, EachWriteOpensReportsEchoesThenCloses) {
    struct Case {
        void (Logger::*write)(std::string_view);
        Records expected;
    };
    const std::string open = std::string("open ") + kSource;
    const Case cases[] = {
        {&Logger::debug, {open, "report information hello", "line Info: hello", "close"}},
        {&Logger::info, {open, "report information hello", "line Info: hello", "close"}},
        {&Logger::warning, {open, "report warning hello", "line Warning: hello", "close"}},
        {&Logger::error, {open, "report error hello", "line Error: hello", "close"}},
    };
    for (const Case& c : cases) {
        LoggerWorld world;
        (world.initialised("debug").*c.write)("hello");
        EXPECT_EQ(world.journal.records(), c.expected);
    }
}

// A logger that was never initialised already lets warnings through, but has no source name to
// open. The failure is echoed ahead of the message, and neither a report nor a close follows.
TEST(Logger, WarningBeforeInitEventLogIsEchoedWithoutEntry) {
    LoggerWorld world;
    world.logger.warning("careful");
    EXPECT_EQ(world.journal.records(),
              (Records{"line Opening eventlog failed: no event source name set", "line Warning: careful"}));
}

// A failed open leaves nothing to close, so that sequence ends with the message. After a failed
// report the source is open, and "close" still has to come last, behind both echoed lines.
TEST(Logger, FailedOpenOrReportIsEchoedAndTheMessageStillWritten) {
    LoggerWorld failingOpen;
    Logger& first = failingOpen.initialised("info");
    failingOpen.eventLog.failOpen = true;
    first.info("one");
    EXPECT_EQ(failingOpen.journal.records(),
              (Records{"line Opening eventlog failed: access denied", "line Info: one"}));

    LoggerWorld failingReport;
    Logger& second = failingReport.initialised("info");
    failingReport.eventLog.failReport = true;
    second.warning("two");
    EXPECT_EQ(failingReport.journal.records(),
              (Records{std::string("open ") + kSource, "line Warning failed: log full", "line Warning: two", "close"}));
}

TEST(Logger, MessageWithLineBreaksIsWrittenUnchanged) {
    LoggerWorld world;
    world.initialised("info").info("first\nsecond\r\n");
    EXPECT_EQ(world.journal.records(), (Records{std::string("open ") + kSource, "report information first\nsecond\r\n",
                                                "line Info: first\nsecond\r\n", "close"}));
}

// The same operation appears under two words: type stands in the event log record, label in front
// of the echoed line.
struct Write {
    void (Logger::*write)(std::string_view);
    const char* type;
    const char* label;
};
// Debug is left out because the test below runs at level "info", where it writes nothing.
const Write kWrites[] = {{&Logger::info, "information", "Info"},
                         {&Logger::warning, "warning", "Warning"},
                         {&Logger::error, "error", "Error"}};

// The fake refuses what Windows refuses; a refused error entry would end
// the process.
TEST(Logger, LongMessageIsCutToWhatTheEventLogTakesAndEchoedAlike) {
    // Four bytes in UTF-8 but a surrogate pair in UTF-16, so byte, character and unit counts all
    // differ.
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    std::string emojis;
    for (int i = 0; i < 20000; ++i) emojis += emoji;
    std::string emojisKept;
    // 15,475 pairs are 30,950 units. With the leading "a" that makes 30,951, one short of the
    // usual 30,952, because the next pair would not fit whole.
    for (int i = 0; i < 15475; ++i) emojisKept += emoji;
    const std::string letters(40000, 'a');
    const std::string umlauts = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i) text += "\xC3\x9C";
        return text;
    }();
    struct Case {
        const char* name;
        std::string msg;
        std::string entry;
    };
    // Cut text keeps 30,952 units and then states how many were dropped: 40,000 − 30,952 = 9,048.
    // One character over the limit drops 49, not 1, since the note itself needs room. In the
    // surrogate case 40,001 − 30,951 gives 9,050, so the number counts UTF-16 units.
    const Case cases[] = {
        {"fits exactly", std::string(kLongestEntryText, 'a'), std::string(kLongestEntryText, 'a')},
        {"one character over", std::string(kLongestEntryText + 1, 'a'),
         std::string(30952, 'a') + "... (49 characters cut)"},
        {"long", letters, std::string(30952, 'a') + "... (9048 characters cut)"},
        // 40,000 bytes, but 20,000 characters to Windows.
        {"long in bytes only", umlauts, umlauts},
        // The cut would fall inside the pair that unit 30,952 begins.
        {"never between a surrogate pair", "a" + emojis, "a" + emojisKept + "... (9050 characters cut)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Checks the table itself: an expected entry over the limit, measured in UTF-16 units,
        // stops the test before any write.
        ASSERT_LE(utf8ToUtf16(c.entry).size(), kLongestEntryText);
        for (const Write& w : kWrites) {
            LoggerWorld world;
            (world.initialised("info").*w.write)(c.msg);
            const Records expected{std::string("open ") + kSource, std::string("report ") + w.type + " " + c.entry,
                                   std::string("line ") + w.label + ": " + c.entry, "close"};
            // Compared whole but not printed: the texts run to 40,000 bytes.
            const Records records = world.journal.records();
            // The entry is the second record, after "open". The size check keeps the failure text
            // from indexing a record that was never made.
            EXPECT_TRUE(records == expected) << w.label << ": " << records.size() << " records, the entry "
                                             << (records.size() > 1 ? records[1].size() : 0) << " bytes";
        }
    }
}

// Registration failure is returned to the caller, yet both settings take effect. The "open Other
// source" record proves the name, and the info line proves the level, as an unset level would
// suppress it.
TEST(Logger, InitEventLogSetsNameAndLevelEvenWhenRegistrationFails) {
    LoggerWorld world;
    world.eventLog.failRegister = true;
    const Outcome result = world.logger.initEventLog("Other source", "info");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "Initialiting eventlog failed: Other source registry key already exists");

    world.logger.info("still logging");
    EXPECT_EQ(world.journal.records(),
              (Records{"open Other source", "report information still logging", "line Info: still logging", "close"}));
}

TEST(Logger, InitEventLogRegistersTheSource) {
    LoggerWorld world;
    EXPECT_TRUE(world.logger.initEventLog(kSource, "info").ok());
    EXPECT_EQ(world.journal.records(), (Records{std::string("register ") + kSource}));
}

// The free functions take no logger argument, so the journal is reached through CapturedLog, which
// sets the level too.
TEST(Logger, FreeFunctionsUseTheProcessLogger) {
    CapturedLog log("debug");
    Debug("d");
    Warning("w");
    EXPECT_EQ(log.journal.lines(), (Records{"Info: d", "Warning: w"}));
}

// The journal echoes to stderr, so the death tests see the order of events
// up to the end of the process.
TEST(LoggerDeathTest, ErrorEndsTheProcessWhenTheEventLogCannotBeOpened) {
    // The anchors at both ends make this the whole of standard error: the message "lost" is not
    // echoed once the open has failed.
    EXPECT_EXIT(
        {
            LoggerWorld world(true);
            world.logger.error("lost");
        },
        ::testing::ExitedWithCode(1), "^line Opening eventlog failed: no event source name set\n$");
}

// Unlike a failed warning, a failed error closes the source before echoing the failure, since
// nothing runs after the process ends. The closing anchor also rules out an echoed "Error: lost".
TEST(LoggerDeathTest, ErrorClosesTheSourceThenEndsTheProcessWhenTheEntryFails) {
    EXPECT_EXIT(
        {
            LoggerWorld world(true);
            world.eventLog.failReport = true;
            world.logger.initEventLog(kSource, "info").ok();
            world.logger.error("lost");
        },
        ::testing::ExitedWithCode(1),
        "register Quorvane Orchestrator\nopen Quorvane Orchestrator\nclose\nline Error failed: log full\n$");
}

TEST(LoggerDeathTest, AnEndForAFailedEntryFlushesWhatStandardErrorStillHeld) {
    // Full buffering keeps the 23 bytes in the 256-byte buffer, so they appear only if ending the
    // process flushes them. The buffer is static because the stream may use it until the very end.
    // This world does not echo, leaving that text as the only output.
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::fputs("written before the end\n", stderr);
            LoggerWorld world;
            world.logger.error("lost");
        },
        ::testing::ExitedWithCode(1), "^written before the end\n$");
}

// The error goes through the normal sequence first, then its message is written once more without
// a label after the close. The exit handler would add a line behind that, which the closing anchor
// would reject, so the process must end without running handlers.
TEST(LoggerDeathTest, FatalErrorWritesTheErrorThenItsMessageAndEndsAtOnce) {
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("exit handlers ran\n", stderr); });
            LoggerWorld world(true);
            world.logger.initEventLog(kSource, "error").ok();
            world.logger.fatalError(qo::Error::wrap("Could not start", qo::Error("no rights")));
        },
        ::testing::ExitedWithCode(1),
        "open Quorvane Orchestrator\nreport error Could not start: no rights\n"
        "line Error: Could not start: no rights\nclose\nline Could not start: no rights\n$");
}

// The unlabelled last line is cut like the entry. The pattern accepts any run of x, so the number
// 9048 is what ties the result to 40,000 − 30,952.
TEST(LoggerDeathTest, FatalErrorWithALongMessageWritesItCutAndEndsWithStatusOne) {
    EXPECT_EXIT(
        {
            LoggerWorld world(true);
            world.logger.initEventLog(kSource, "error").ok();
            world.logger.fatalError(qo::Error(std::string(40000, 'x')));
        },
        ::testing::ExitedWithCode(1),
        "open Quorvane Orchestrator\nreport error x+\\.\\.\\. \\(9048 characters cut\\)\n"
        "line Error: x+\\.\\.\\. \\(9048 characters cut\\)\nclose\n"
        "line x+\\.\\.\\. \\(9048 characters cut\\)\n$");
}

}  // namespace
}  // namespace qo::logger
