/*
 * Runs downloadFile with a real client over a scripted transport and checks the file left in a
 * scratch directory. The transport notes requests and the pieces taken in a record that the
 * fixture shares, so a test can still look at them once the client is gone. The cases cover bodies
 * stored whole, a malformed URL, transport failures, the client's size limit and a target that
 * cannot be created.
 */
#include "update/download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/fake_clock.h"
#include "support/fake_event_log.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"
#include "unit/client/fake_transport.h"

namespace qo::update {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using client::AnswerHead;
using client::testing::FakeTransport;
using client::testing::ScriptedAnswer;
using client::testing::TransportRecord;
using qo::testing::CapturedLog;
using qo::testing::FakeClock;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

constexpr char kUrl[] = "https://api.test:443/packages/agent.zip";

class DownloadTest : public ::testing::Test {
protected:
    // The client owns its transport, but clients made in one test write to the same record, so
    // requests add up across calls.
    client::Client clientAnswering(ScriptedAnswer answer, client::ClientSettings settings = {}) {
        return client::Client(settings, clock, [](const std::string&) { return std::string(); },
                              std::make_unique<FakeTransport>(std::move(answer), record));
    }

    FakeClock clock;
    std::shared_ptr<TransportRecord> record = std::make_shared<TransportRecord>();
    CapturedLog log{"info"};
    ScratchDir dir;
};

TEST_F(DownloadTest, TheWholeBodyIsStoredWhateverTheStatus) {
    // The length is given because the fifth byte is a NUL; a string built from the bare literal
    // would end after four bytes.
    const std::string zipStart("PK\x03\x04\0\x01\xff", 7);
    struct Case {
        const char* name;
        int status;
        std::vector<std::string> pieces;
        std::string file;
    };
    const Case cases[] = {
        {"package in pieces", 200, {zipStart, "rest"}, zipStart + "rest"},
        {"an error page is stored too", 404, {"<html>not found</html>"}, "<html>not found</html>"},
        {"empty body", 200, {}, ""},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / "update.zip";
        // The old content is longer than the bodies in the table, so a file that was not truncated
        // would show its tail after the new bytes.
        writeFileBytes(file, "an older, longer download that must not survive");

        ASSERT_THAT(downloadFile(clientAnswering({AnswerHead{c.status}, c.pieces}), utf8Path(file), kUrl), IsOk())
            << c.name;

        EXPECT_EQ(readFileBytes(file), c.file) << c.name;
        // The record still holds the requests of earlier rows; the last one belongs to this row.
        const client::TransportRequest& sent = record->requests.back();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.url.target, "/packages/agent.zip");
        EXPECT_TRUE(sent.body.empty());
    }
}

TEST_F(DownloadTest, AMalformedUrlIsLoggedAsAnErrorAndNothingIsSentOrCreated) {
    const fs::path file = dir / "update.zip";
    const Outcome downloaded = downloadFile(clientAnswering({AnswerHead{200}}), utf8Path(file), "https://");

    ASSERT_FALSE(downloaded.ok());
    EXPECT_THAT(log.journal.lines(), ElementsAre("Error: " + downloaded.error().message()));
    EXPECT_THAT(record->requests, IsEmpty());
    // The URL has to be turned down before the target is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(DownloadTest, TransportFailuresAndBodiesCutShortAreErrors) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
    };
    // In the second row nine bytes arrive where the head announces 100.
    const Case cases[] = {
        {"unreachable", {std::nullopt, {}, Error("connection refused")}},
        {"cut short", {AnswerHead{200, "", 100}, {"only part"}, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(downloadFile(clientAnswering(c.answer), utf8Path(dir / "update.zip"), kUrl),
                    HasMessage(StartsWith("Could not perform a request: ")))
            << c.name;
    }
}

TEST_F(DownloadTest, ABodyOverTheClientsLimitIsAnErrorAndReadingStops) {
    client::ClientSettings settings;
    // The first two pieces make exactly 8 bytes and the third makes 9, which is over the limit, so
    // the fourth must not be taken.
    settings.streamedBytesLimit = 8;
    const Outcome downloaded =
        downloadFile(clientAnswering({AnswerHead{200}, {"1234", "5678", "9", "never read"}}, settings),
                     utf8Path(dir / "update.zip"), kUrl);

    EXPECT_FALSE(downloaded.ok());
    EXPECT_LT(record->piecesTaken, 4u);
}

TEST_F(DownloadTest, AFileThatCannotBeCreatedIsReportedBeforeAnythingIsSent) {
    // The parent directory does not exist, so opening the file fails; the empty request list shows
    // that this happens before the transport is used.
    const Outcome downloaded = downloadFile(clientAnswering({AnswerHead{200}, {"zip"}}),
                                            utf8Path(dir / "missing-dir" / "update.zip"), kUrl);

    EXPECT_THAT(downloaded, HasKind<SystemError>());
    EXPECT_THAT(record->requests, IsEmpty());
}

}  // namespace
}  // namespace qo::update
