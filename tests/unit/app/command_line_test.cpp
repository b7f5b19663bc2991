/*
 * Checks how the words after the program name become requests to the service control manager. Each
 * test hands an argument list to RunCommandLine with a recording fake as the service commands and
 * a callback that collects the usage text. A known word gives one request, no usage and status 0;
 * a missing or unknown word gives usage, no request and status 2. A request that fails is only
 * logged and still ends with 0.
 */
#include "app/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/logger.h"
#include "support/fake_service_commands.h"

namespace qo::app {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records what the command line asked of the service control manager and
// the usage it wrote.
struct FakeServices : qo::testing::FakeServiceCommands {
    // The struct is itself the service commands it passes on, so requests land in its own calls.
    // The usage is appended, so text written in several pieces is still compared as one.
    int run(const std::vector<std::string>& args) {
        return RunCommandLine(args, *this, [this](std::string_view text) { usage += text; });
    }

    std::string usage;
};

struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> calls;
};

class Command : public ::testing::TestWithParam<CommandCase> {};

// The full list of calls is compared, so a second request or one to another service would fail the
// case too.
TEST_P(Command, SendsTheOperationForTheLowerCasedWordAndExitsWithZero) {
    FakeServices services;
    EXPECT_EQ(services.run(GetParam().args), 0);
    EXPECT_EQ(services.calls, GetParam().calls);
    EXPECT_THAT(services.usage, IsEmpty());
}

const std::string kProgram = "C:\\Program Files\\Quorvane\\quorvane-orchestrator-service.exe";

// The number after the service name is the control code sent: 1 for stop, 2 for pause, 3 for
// continue. A start is a request of its own and has none. The case names become test names, so
// they have to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Words, Command,
    ::testing::Values(
        CommandCase{"Start", {kProgram, "start"}, {"start quorvane-orchestrator-service"}},
        CommandCase{"Stop", {kProgram, "stop"}, {"control quorvane-orchestrator-service 1"}},
        CommandCase{"Pause", {kProgram, "pause"}, {"control quorvane-orchestrator-service 2"}},
        CommandCase{"Continue", {kProgram, "continue"}, {"control quorvane-orchestrator-service 3"}},
        CommandCase{"UpperCase", {kProgram, "STOP"}, {"control quorvane-orchestrator-service 1"}},
        CommandCase{"MixedCase", {kProgram, "Continue"}, {"control quorvane-orchestrator-service 3"}},
        CommandCase{"ExtraArgumentsIgnored", {kProgram, "stop", "now"}, {"control quorvane-orchestrator-service 1"}}),
    [](const ::testing::TestParamInfo<CommandCase>& testInfo) { return std::string(testInfo.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    std::string usage;
};

class Usage : public ::testing::TestWithParam<UsageCase> {};

// The program name appears in the usage exactly as it was given, path and capitals included, while
// the rejected word appears in lower case.
TEST_P(Usage, IsWrittenByteForByteWithExitStatusTwoAndNothingSent) {
    FakeServices services;
    EXPECT_EQ(services.run(GetParam().args), 2);
    EXPECT_EQ(services.usage, GetParam().usage);
    EXPECT_THAT(services.calls, IsEmpty());
}

// The string literals are split after the hex bytes because a hex escape takes in every hex digit
// that follows: the B and E of the word would otherwise become part of the byte. Lower-casing has
// to know UTF-8 here, turning C3 9C into C3 BC.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Usage,
    ::testing::Values(
        UsageCase{"NoCommand",
                  {"svc.exe"},
                  "No command specified\n\nUsage: svc.exe <command>\n       where <command> is one of\n"
                  "       start, stop, pause or continue.\n\n"},
        UsageCase{"UnknownCommandShownLowerCased",
                  {"C:\\Agent\\svc.exe", "ReStart", "now"},
                  "Invalid command restart\n\nUsage: C:\\Agent\\svc.exe <command>\n       where <command> is one "
                  "of\n       start, stop, pause or continue.\n\n"},
        UsageCase{"UnknownWordShownLowerCasedBeyondAscii",
                  {"svc", "\xC3\x9c" "BERSTOP"},  // "ÜBERSTOP"
                  "Invalid command \xC3\xBC" "berstop\n\nUsage: svc <command>\n       where <command> is one of\n"
                  "       start, stop, pause or continue.\n\n"},
        UsageCase{"EmptyWord", {"svc", ""}, std::string("Invalid command \n\nUsage: svc <command>\n") +
                                                "       where <command> is one of\n       start, stop, pause or "
                                                "continue.\n\n"}),
    [](const ::testing::TestParamInfo<UsageCase>& testInfo) { return std::string(testInfo.param.name); });

TEST(CommandFailure, IsOneWarningNamingTheCommandAndStillExitsWithZero) {
    (void)logger::InitEventLog("Quorvane Orchestrator tests", "info");
    FakeServices services;
    // Only the control request fails; the word itself is valid, which is why no usage and no
    // status 2 follow.
    services.controls = Error("Could not send control: The service cannot accept control messages at this time.");

    ::testing::internal::CaptureStderr();
    // Given in capitals, so that the message is seen to name the lower-cased word.
    const int status = services.run({kProgram, "PAUSE"});
    const std::string written = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    EXPECT_THAT(written, HasSubstr("Could not send control signal [pause] to service: Could not send control: "
                                   "The service cannot accept control messages at this time."));
    // The first "Could not send" must also be the last full warning. A second warning would move
    // the result of rfind behind that of find and make them differ.
    EXPECT_EQ(written.find("Could not send"), written.rfind("Could not send control signal"));
}

}  // namespace
}  // namespace qo::app
