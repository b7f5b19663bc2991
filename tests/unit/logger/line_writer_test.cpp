/*
 * Checks the stamped log line in two steps: first the pure formatting of a time and a text, then a
 * writer that passes such lines to a sink while several threads share it. The sink and the clock
 * are passed in as callables, so the second test fixes the time and gathers the output in a string
 * it can split and count.
 */
#include "logger/line_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace qo::logger {
namespace {

TEST(StampedLine, StampsLocalTimeAndEndsWithOneLineBreak) {
    struct Case {
        LocalTime time;
        std::string text;
        std::string expected;
    };
    // A break already at the end is not doubled, one inside the text stays without a second stamp,
    // and year 999 is padded to 0999. Empty text still leaves the space after the stamp.
    const Case cases[] = {
        {{2026, 1, 5, 7, 8, 9}, "Info: started", "2026/01/05 07:08:09 Info: started\n"},
        {{2026, 12, 31, 23, 59, 59}, "ends with a break\n", "2026/12/31 23:59:59 ends with a break\n"},
        {{999, 10, 10, 0, 0, 0}, "two\nlines", "0999/10/10 00:00:00 two\nlines\n"},
        {{2026, 2, 3, 4, 5, 6}, "", "2026/02/03 04:05:06 \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(stampedLine(c.time, c.text), c.expected);
}

TEST(StampedLineWriter, LinesFromManyThreadsNeverInterleave) {
    // A sink that hands bytes on one at a time, so any unserialised writer
    // mixes its lines with another's.
    std::mutex outputMutex;
    std::string output;
    StampedLineWriter writer(
        [&](std::string_view bytes) {
            for (char c : bytes) {
                {
                    // Held for a single byte, this keeps the string free of data races without
                    // hiding lines that mix.
                    std::lock_guard lock(outputMutex);
                    output += c;
                }
                std::this_thread::yield();
            }
        },
        [] { return LocalTime{2026, 6, 1, 12, 0, 0}; });

    constexpr int kThreads = 4;
    constexpr int kLinesEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&writer, t] {
            for (int i = 0; i < kLinesEach; ++i) writer.writeLine("writer " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    // The output is read without the mutex below, so the writers must have finished.
    for (std::thread& thread : threads) thread.join();

    std::map<std::string, int> seen;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) ++seen[line];
    // 4 × 40 gives 160 distinct lines. This comes before the lookups because seen[line] would
    // insert a missing line with count 0.
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLinesEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLinesEach; ++i) {
            const std::string line = "2026/06/01 12:00:00 writer " + std::to_string(t) + " line " + std::to_string(i);
            EXPECT_EQ(seen[line], 1) << line;
        }
    }
}

}  // namespace
}  // namespace qo::logger
