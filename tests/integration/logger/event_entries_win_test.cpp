// Wine keeps no event entry to read back, but echoes every ReportEventW call
// on its debug channels: the call's arguments on "fixme:advapi" and the
// insertion string on "eventlog", as trace, warn or err by the entry's type.
// This program runs with those channels on and its standard error in the
// file QO_STDERR_FILE names, and reads back what each level wrote.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "logger/logger.h"
#include "support/registry_values.h"
#include "support/result_matchers.h"

namespace qo::logger {
namespace {

using qo::testing::IsOk;

constexpr char kSource[] = "Quorvane Orchestrator entries test";
constexpr char kSourceKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Quorvane Orchestrator entries test";

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string standardErrorSoFar() {
    const char* path = std::getenv("QO_STDERR_FILE");
    if (path == nullptr) return "";
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "0124:fixme:advapi:ReportEventW (handle,type,category,id,sid,strings,data size,string array,data): stub"
// as its fields from the type on, the string array's address left out.
std::vector<std::string> reportArguments(const std::string& line) {
    constexpr std::string_view kMark = ":fixme:advapi:ReportEventW (";
    const auto start = line.find(kMark);
    if (start == std::string::npos) return {};
    std::vector<std::string> fields;
    std::istringstream in(line.substr(start + kMark.size(), line.find(')') - start - kMark.size()));
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    if (fields.size() != 9) return {"unexpected: " + line};
    return {fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[8]};
}

class EventEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!underWine()) GTEST_SKIP() << "reads Wine's echo of the event log";
        ASSERT_NE(std::getenv("QO_STDERR_FILE"), nullptr);
        ASSERT_THAT(qo::testing::deleteKeyTree(kSourceKey), IsOk());
    }
    void TearDown() override { EXPECT_THAT(qo::testing::deleteKeyTree(kSourceKey), IsOk()); }
};

TEST_F(EventEntriesTest, EachLevelWritesOneEntryOfItsTypeWithEventIdOne) {
    ASSERT_THAT(InitEventLog(kSource, "debug"), IsOk());
    struct Case {
        const char* level;
        void (*write)(std::string_view);
        const char* type;
        const char* channel;
        const char* label;
    };
    const Case cases[] = {
        {"Debug", Debug, "0x0004", "trace", "Info"},
        {"Info", Info, "0x0004", "trace", "Info"},
        {"Warning", Warning, "0x0002", "warn", "Warning"},
        {"Error", Error, "0x0001", "err", "Error"},
    };
    // Category 0, event id 1, no user SID, one insertion string, no raw data.
    const auto expectedArguments = [](const char* type) {
        return std::vector<std::string>{type, "0x0000", "0x00000001", "0000000000000000", "0x0001", "0x00000000",
                                        "0000000000000000"};
    };
    for (const Case& c : cases) {
        const std::string message = std::string("entry written by ") + c.level;
        const size_t before = standardErrorSoFar().size();
        c.write(message);
        const std::string written = standardErrorSoFar().substr(before);

        std::vector<std::vector<std::string>> reports;
        std::vector<std::string> echoes;
        std::vector<std::string> lines;
        for (const std::string& line : linesOf(written)) {
            if (auto arguments = reportArguments(line); !arguments.empty()) reports.push_back(arguments);
            if (line.find(":eventlog:ReportEventW ") != std::string::npos) {
                echoes.push_back(line.substr(line.find(':') + 1));
            }
            if (line.find(std::string(c.label) + ": ") != std::string::npos) lines.push_back(line);
        }
        EXPECT_THAT(reports, ::testing::ElementsAre(expectedArguments(c.type))) << c.level << ":\n" << written;
        EXPECT_THAT(echoes, ::testing::ElementsAre(std::string(c.channel) + ":eventlog:ReportEventW L\"" + message +
                                                   "\""))
            << c.level;
        EXPECT_THAT(lines, ::testing::ElementsAre(::testing::EndsWith(" " + std::string(c.label) + ": " + message)))
            << c.level;
    }
}

}  // namespace
}  // namespace qo::logger
