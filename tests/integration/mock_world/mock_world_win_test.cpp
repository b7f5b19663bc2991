// The mock server's test world from inside, as the agent's code meets it:
// the server found through "dns_override_host" and trusted with certificate
// verification on, its scripts and records through files, the stand-in
// event log channels, and the beats services installed from the layout
// beside this program.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "beats/beats.h"
#include "client/client.h"
#include "common/win_handles.h"
#include "common/wide.h"
#include "eventlog/channel_enum.h"
#include "servicecontrol/service_control.h"
#include "support/agent_parts_win.h"
#include "support/captured_run.h"
#include "support/mock_world_win.h"
#include "support/result_matchers.h"
#include "support/test_service.h"

namespace qo::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Optional;

const std::vector<std::string> kWorldChannels{"Application", "System",
                                              "Microsoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Operational"};

MockServerFiles server() {
    auto files = mockServer();
    EXPECT_THAT(files, IsOk());
    return files ? *files : MockServerFiles("");
}

client::Response ask(const std::string& method, const std::string& path, const std::string& body = "") {
    const Result<std::string> url = agentParts().locator->GetQuorvaneAPIURL();
    EXPECT_THAT(url, IsOk());
    return agentParts().client->Do({.method = method, .url = (url ? *url : "") + path, .body = body});
}

std::vector<RecordedRequest> recorded() {
    auto requests = server().requests();
    EXPECT_THAT(requests, IsOk());
    return requests ? *requests : std::vector<RecordedRequest>{};
}

TEST(MockWorld, TheServerIsFoundByItsOverrideNameAndTrustedWithVerificationOn) {
    const Result<std::string> name = mockServerName();
    ASSERT_THAT(name, IsOk());
    EXPECT_THAT(agentParts().settings.dnsOverrideHost(), HoldsValue(*name));
    EXPECT_THAT(agentParts().locator->GetQuorvaneAPIURL(), HoldsValue("https://" + *name + ":443"));
    const std::string body = "{\"hostname\":\"h\\u003c\\u0026\\u003e\"}";
    const std::size_t before = recorded().size();

    const client::Response response = ask("PUT", "/agent/register", body);

    ASSERT_FALSE(response.error) << response.error->message();
    EXPECT_TRUE(agentParts().client->settings().verifyServerCertificate);
    EXPECT_EQ(response.statusCode, 200);
    const std::vector<RecordedRequest> requests = recorded();
    ASSERT_EQ(requests.size(), before + 1);
    const RecordedRequest& request = requests.back();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/agent/register");
    EXPECT_EQ(request.body, body);
    EXPECT_THAT(request.header("content-type"), Optional(std::string("application/json")));
    EXPECT_EQ(request.route, "register");
    EXPECT_EQ(request.answerBody, response.responseBytes);
}

TEST(MockWorld, ScriptedAnswersComeInTheirOrderAndThenTheDefaultsAgain) {
    const MockServerFiles files = server();
    ASSERT_THAT(files.setAnswers("status", {{503, ""}, {404, R"({"code":"orchestrator_not_found"})"}}), IsOk());
    const std::size_t before = recorded().size();

    std::vector<std::pair<int, std::string>> answers;
    for (int i = 0; i < 3; ++i) {
        const client::Response response = ask("PUT", "/agent/a-1/status", "{}");
        ASSERT_FALSE(response.error) << response.error->message();
        answers.emplace_back(response.statusCode, response.responseBytes);
    }

    EXPECT_THAT(answers, ElementsAre(std::pair{503, std::string()},
                                     std::pair{404, std::string(R"({"code":"orchestrator_not_found"})")},
                                     std::pair{200, std::string(R"({"version":"","update_url":"","agent":)"
                                                                R"({"insecure_skip_verify":false,)"
                                                                R"("check_interval_seconds":0,"agents":{}}})")}));
    EXPECT_THAT(files.answersLeft("status"), HoldsValue(std::size_t{0}));
    const std::vector<RecordedRequest> requests = recorded();
    ASSERT_EQ(requests.size(), before + 3);
    for (std::size_t i = before; i < requests.size(); ++i) EXPECT_EQ(requests[i].target, "/agent/a-1/status");
}

TEST(MockWorld, ASetConfigurationIsServedForItsTypeAlone) {
    const MockServerFiles files = server();
    const std::string config = "filebeat.inputs:\n  - type: log\n    paths: [\"C:\\\\logs\\\\*\"]\n";
    ASSERT_THAT(files.setConfig(beats::Filebeat, config), IsOk());

    const client::Response filebeat = ask("GET", "/agent/a/config/filebeat");
    const client::Response winlogbeat = ask("GET", "/agent/a/config/winlogbeat");
    ASSERT_THAT(files.removeConfig(beats::Filebeat), IsOk());
    const client::Response removed = ask("GET", "/agent/a/config/filebeat");

    EXPECT_EQ(filebeat.statusCode, 200);
    EXPECT_EQ(filebeat.responseBytes,
              R"({"config":"filebeat.inputs:\n  - type: log\n    paths: [\"C:\\\\logs\\\\*\"]\n"})");
    EXPECT_EQ(winlogbeat.statusCode, 404);
    EXPECT_EQ(removed.statusCode, 404);
}

TEST(MockWorld, AnOfferedFileComesByteForByteAndADelayedAnswerLate) {
    const MockServerFiles files = server();
    static constexpr char kBytes[] = "PK\x03\x04\0\xFF\r\n end";
    const std::string package(kBytes, sizeof kBytes - 1);
    ASSERT_THAT(files.offerFile("/packages/agent.zip", package), IsOk());
    ASSERT_THAT(files.setAnswers("status", {{.status = 200, .body = "late", .delaySeconds = 0.3}}), IsOk());

    const client::Response download = ask("GET", "/packages/agent.zip");
    const auto start = std::chrono::steady_clock::now();
    const client::Response late = ask("PUT", "/agent/a/status", "{}");
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(download.statusCode, 200);
    EXPECT_EQ(download.responseBytes, package);
    EXPECT_EQ(late.responseBytes, "late");
    EXPECT_GE(took, 300ms);
}

TEST(MockWorld, TheStandInEnumeratesTheChannelsTheTestSets) {
    EXPECT_THAT(eventlog::EnumerateChannels(eventlog::systemEvtApi()), HoldsValue(kWorldChannels));

    const std::vector<std::string> marked{"Ops<1>&2", "Gr\xC3\xBC\xC3\x9F" "e/Admin"};
    ASSERT_THAT(setEventLogChannels(marked), IsOk());
    EXPECT_THAT(eventlog::EnumerateChannels(eventlog::systemEvtApi()), HoldsValue(marked));
    ASSERT_THAT(setEventLogChannels({}), IsOk());
    EXPECT_THAT(eventlog::EnumerateChannels(eventlog::systemEvtApi()), HoldsValue(std::vector<std::string>{}));

    ASSERT_THAT(setEventLogChannels(kWorldChannels), IsOk());
}

Result<std::wstring> binaryPathOf(const std::string& name) {
    const UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Error("OpenSCManagerW failed");
    const UniqueServiceHandle service(OpenServiceW(manager.get(), toWide(name).c_str(), SERVICE_QUERY_CONFIG));
    if (!service) return Error("OpenServiceW " + name + " failed");
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    if (!QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data()),
                             static_cast<DWORD>(buffer.size()), &needed)) {
        return Error("QueryServiceConfigW " + name + " failed");
    }
    return std::wstring(reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data())->lpBinaryPathName);
}

class MockWorldBeats : public ::testing::TestWithParam<beats::BeatsType> {};

TEST_P(MockWorldBeats, AreInstalledFromTheLayoutAndCanRunPauseAndStop) {
    const beats::BeatsType type = GetParam();
    const Result<std::filesystem::path> exe = beatsExe(type);
    ASSERT_THAT(exe, IsOk());
    EXPECT_THAT(binaryPathOf(type), HoldsValue(L"\"" + exe->wstring() + L"\""));
    const Result<CapturedRun> version = runCaptured(*exe, {"version"});
    ASSERT_THAT(version, IsOk());
    EXPECT_EQ(version->standardOutput, type + " version 8.0.0 (fakebeat)\n");

    servicecontrol::ServiceControl services(servicecontrol::systemServiceControlManager(), systemClock());
    ASSERT_THAT(services.startService(type), IsOk());
    EXPECT_THAT(waitForServiceState(type, servicecontrol::kRunning, 10s), IsOk());
    ASSERT_THAT(services.controlService(type, servicecontrol::kControlPause), IsOk());
    EXPECT_THAT(waitForServiceState(type, servicecontrol::kPaused, 10s), IsOk());
    ASSERT_THAT(services.controlService(type, servicecontrol::kControlStop), IsOk());
    EXPECT_THAT(waitForServiceState(type, servicecontrol::kStopped, 10s), IsOk());
}

INSTANTIATE_TEST_SUITE_P(BothTypes, MockWorldBeats, ::testing::ValuesIn(beats::AllBeatsTypes));

}  // namespace
}  // namespace qo::testing
