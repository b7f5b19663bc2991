/*
 * Takes an offered configuration version through the whole replacement: compare it with the stored
 * version, fetch the text, add the output section, let the beats agent test the new file, install
 * it, restart and record the version last. Files are real ones in a scratch directory, while
 * settings, server, locator, controller and tester are fakes with scripted answers. Fetches, tests
 * and restarts go into one shared journal, `calls`, so a test sees their order and how far a
 * failed run got. Tests that loop over cases share one fixture and have to reset what the case
 * before left behind.
 */
#include "handler/config_replacement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/api.h"
#include "api/errors.h"
#include "common/process.h"
#include "common/replace_file.h"
#include "support/fake_beats.h"
#include "support/fake_event_log.h"
#include "support/fake_install_paths.h"
#include "support/fake_management_server.h"
#include "support/fake_server_locator.h"
#include "support/memory_settings.h"
#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo::handler {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using qo::testing::CapturedLog;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using qo::testing::MemorySettings;
using qo::testing::readFileBytes;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

// Ends with a line break and holds doubled backslashes, which lets the log test below show how
// each is written to the log.
const std::string kServerConfig = "filebeat.inputs:\n- type: log\n  paths: [\"C:\\\\logs\\\\*.log\"]\n";
// The section for the fixture's default host and an absent verification setting. It starts with a
// line break of its own, so it begins on a new line even after a server text that does not end in
// one.
const std::string kSectionFull =
    "\noutput.logstash:\n  hosts: logs.example.test:5044\n  ssl.enabled: true\n  ssl.verification_mode: full\n";

// Restarts journalled with the configuration the beats agent would find.
class ReadingController final : public qo::testing::FakeBeatsController {
public:
    ReadingController(std::vector<std::string>& journal, qo::testing::FakeBeatsPaths& paths)
        : FakeBeatsController(journal), paths_(paths) {}

    Outcome Restart(const beats::BeatsType& type) override {
        // The file is read at the moment of the restart, so the entry proves that the new text was
        // already in place by then. The base class is not called, as it would not record the
        // content.
        journal_.push_back("restart " + type + " with " + readFileBytes(paths_.GetBeatsConfigPath(type).value()));
        return restarts.next();
    }

private:
    qo::testing::FakeBeatsPaths& paths_;
};

// Tests journalled with the file the beats agent is given and what it holds
// then.
class ReadingTester final : public qo::testing::FakeBeatsConfigTester {
public:
    explicit ReadingTester(std::vector<std::string>& journal) : FakeBeatsConfigTester(journal) {}

    Outcome TestConfig(const beats::BeatsType& type, const std::string& file) override {
        // Only the file name is noted, because the scratch directory around it is not a fixed path
        // that a test could expect.
        journal_.push_back("test " + type + " " + fs::path(file).filename().string() + " with " +
                           readFileBytes(qo::testing::pathFromUtf8(file)));
        // The verdict is scripted by the test through `verdicts`; the content of the file has no
        // influence on it.
        return verdicts.next();
    }
};

// A replacement over memory settings and a scratch beats directory, with the
// server and the beats service played by the test; fetches and restarts are
// journalled.
class ConfigReplacementTest : public ::testing::Test {
public:
    ConfigReplacementTest() {
        // Only filebeat gets a directory. The test of a file that cannot be written relies on
        // winlogbeat having none.
        fs::create_directories(dir.path() / "beats" / "filebeat");
        paths.installDir = utf8Path(dir.path());
        paths.separator = static_cast<char>(fs::path::preferred_separator);
        server.configs = kServerConfig;
        locator.host = std::string("logs.example.test");
    }

    fs::path configFile(const std::string& type) const { return dir.path() / "beats" / type / (type + ".yml"); }

    // nullopt means that the value was never written, which keeps it apart from a value stored as
    // empty text.
    std::optional<std::string> stored(const std::string& name) const {
        const auto found = registry.values.find(name);
        if (found == registry.values.end()) return std::nullopt;
        return found->second;
    }

    // The order of these members matters: the fakes hold references to `calls` and `paths`, and
    // `replacement` is built from nearly all the others, so it comes last and is destroyed first.
    ScratchDir dir;
    MemorySettings registry;
    // One memory registry stands behind both arguments, so what the code under test saves can be
    // read back through stored(), and failOpen and failWrite act on the same store.
    registry::SettingsStore settings{registry, registry};
    CapturedLog log{"debug"};
    std::vector<std::string> calls;
    qo::testing::FakeManagementServer server{calls};
    qo::testing::FakeServerLocator locator;
    qo::testing::FakeBeatsPaths paths;
    ReadingController beats{calls, paths};
    ReadingTester tester{calls};
    ConfigReplacement replacement{settings, server, locator, beats, tester, paths};
};

// Any version that differs from the stored one is applied, whether higher or lower; a version
// never stored counts as 0.0.0.
TEST_F(ConfigReplacementTest, ANewVersionIsFetchedWrittenWithItsSectionRestartedAndRecorded) {
    struct Case {
        const char* name;
        std::optional<std::string> installed;  // nullopt: never installed
        std::string response;
        std::string installedCanonical;
        std::string stored;
    };
    // Versions are compared and stored in canonical form: "v01.02" loses its prefix and leading
    // zero and gains the missing group, which gives "1.2.0".
    const Case cases[] = {
        {"first installation", std::nullopt, "1.0.0", "0.0.0", "1.0.0"},
        {"a lower version is applied too", "2.0.0", "1.5.0", "2.0.0", "1.5.0"},
        {"stored in canonical text", "1.0.0", "v01.02", "1.0.0", "1.2.0"},
        {"pre-release differs", "1.2.0", "1.2.0-rc1", "1.2.0", "1.2.0-rc1"},
    };
    for (const Case& c : cases) {
        registry.values.clear();
        calls.clear();
        log.journal.clear();
        // Without the removal, the file from the case before would have the same content and could
        // hide a write that did not happen.
        fs::remove(configFile("filebeat"));
        if (c.installed) registry.values["filebeat_config_version"] = *c.installed;

        ASSERT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", c.response), IsOk()) << c.name;

        // The beats agent tests the complete file beside the old one, then
        // restarts from it.
        EXPECT_THAT(calls, ElementsAre("fetch filebeat",
                                       "test filebeat filebeat.yml.new with " + kServerConfig + kSectionFull,
                                       "restart filebeat with " + kServerConfig + kSectionFull))
            << c.name;
        EXPECT_EQ(readFileBytes(configFile("filebeat")), kServerConfig + kSectionFull) << c.name;
        EXPECT_EQ(stored("filebeat_config_version"), c.stored) << c.name;
        // Line breaks inside the fetched text are logged as a backslash and an n, so the content
        // stays on one line, and the message then ends in one real line break. Backslashes already
        // in the text are not doubled again.
        EXPECT_THAT(log.journal.lines(),
                    ElementsAre("Info: Current version of filebeat config: " + c.installedCanonical,
                                "Info: New version of filebeat config: " + c.stored +
                                    ", config content: filebeat.inputs:\\n- type: log\\n  paths: "
                                    "[\"C:\\\\logs\\\\*.log\"]\\n\n",
                                "Info: Replacing config of filebeat with newer version",
                                "Info: Config validated by filebeat",
                                "Info: Service [filebeat] was restarted with a newer config version"))
            << c.name;
    }
}

TEST_F(ConfigReplacementTest, AnEqualVersionChangesNothing) {
    // Missing groups count as zero, a leading v is dropped and build metadata after the plus sign
    // is ignored, so each pair compares as equal.
    const std::pair<const char*, const char*> equalPairs[] = {
        {"1.2.0", "1.2"}, {"1.2.0", "v1.2.0"}, {"1.2.0", "1.2.0+build.7"}, {"0.0.0", "0"}};
    for (const auto& [installed, response] : equalPairs) {
        registry.values = {{"filebeat_config_version", installed}};
        writeFileBytes(configFile("filebeat"), "untouched");
        // `calls` is not cleared between the pairs, since it has to stay empty throughout.
        log.journal.clear();

        ASSERT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", response), IsOk()) << response;

        EXPECT_THAT(calls, IsEmpty()) << response;
        EXPECT_EQ(readFileBytes(configFile("filebeat")), "untouched");
        EXPECT_EQ(stored("filebeat_config_version"), installed);
        EXPECT_THAT(log.journal.lines(), ElementsAre("Info: No new version of filebeat config available"));
    }
}

// Both versions are parsed before the server is asked for anything.
TEST_F(ConfigReplacementTest, MalformedVersionsStopBeforeAnythingIsFetched) {
    struct Case {
        const char* name;
        std::optional<std::string> installed;
        std::string response;
        std::string message;
    };
    // A stored value that cannot be parsed is not treated as "never installed": it stops even a
    // well-formed offer, and the message quotes the stored text. The group in the last case has
    // twenty digits, more than 64 bits can hold, and has a message of its own.
    const Case cases[] = {
        {"letters only from the server", std::nullopt, "latest", "Malformed version: latest"},
        {"malformed stored value blocks", "one", "1.0.0", "Malformed version: one"},
        {"too large a group", "1.0.0", "1.99999999999999999999", "Error parsing version: 1.99999999999999999999"},
    };
    for (const Case& c : cases) {
        registry.values.clear();
        if (c.installed) registry.values["filebeat_config_version"] = *c.installed;

        EXPECT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", c.response), HasMessage(c.message)) << c.name;
        EXPECT_THAT(calls, IsEmpty()) << c.name;
    }
}

TEST_F(ConfigReplacementTest, NoConfigurationOnTheServerIsOnlyADebugMessage) {
    // The error is wrapped in another one, so the missing configuration has to be recognised by
    // its kind inside the chain and not by the outer message.
    server.configs = Error::wrap("around", api::beatsConfigDoesNotExistError("winlogbeat"));

    ASSERT_THAT(replacement.checkVersionAndReplaceConfig("winlogbeat", "1.0.0"), IsOk());

    // This is the only line: the messages about current and new versions are not written before
    // the fetch has succeeded.
    EXPECT_THAT(log.journal.lines(), ElementsAre("Info: Remote api: config for winlogbeat does not exist"));
    EXPECT_FALSE(fs::exists(configFile("winlogbeat")));
    EXPECT_EQ(stored("winlogbeat_config_version"), std::nullopt);
}

TEST_F(ConfigReplacementTest, FailuresBeforeTheWriteLeaveTheFileAndVersionAlone) {
    struct Case {
        const char* name;
        std::function<void(ConfigReplacementTest&)> arrange;
        std::string message;
    };
    // Each case makes one step before the write fail. The error of the fetch or the path comes
    // back as it is, while a failure to find the host gains the prefixes of the steps it passed
    // through.
    const Case cases[] = {
        {"fetch fails",
         [](ConfigReplacementTest& t) { t.server.configs = Error("Remote api call failed with code 500"); },
         "Remote api call failed with code 500"},
        {"no path",
         [](ConfigReplacementTest& t) {
             t.paths.failure = Error("no exe path");
         },
         "no exe path"},
        {"no host",
         [](ConfigReplacementTest& t) { t.locator.host = Error("no healthy server found in the DNS SRV records"); },
         "Could not appnd output config to config file: Could not determine remote server host: "
         "no healthy server found in the DNS SRV records"},
    };
    for (const Case& c : cases) {
        ConfigReplacementTest& t = *this;
        calls.clear();
        // Every failure a case may arrange is undone first, or the missing path of the second case
        // would also stop the third before it reached the locator.
        paths.failure.reset();
        registry.values = {{"filebeat_config_version", "1.0.0"}};
        // This text differs from anything a replacement would write, so any write to the file
        // would show.
        writeFileBytes(configFile("filebeat"), "the old configuration with its section");
        server.configs = kServerConfig;
        locator.host = std::string("logs.example.test");
        c.arrange(t);

        EXPECT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", "2.0.0"), HasMessage(c.message)) << c.name;

        EXPECT_EQ(readFileBytes(configFile("filebeat")), "the old configuration with its section") << c.name;
        EXPECT_EQ(stored("filebeat_config_version"), "1.0.0") << c.name;
        // rfind with position 0 matches only at the start of the entry. A fetch may be in the
        // journal, as some cases fail after it, but a restart may not.
        for (const std::string& call : calls) EXPECT_NE(call.rfind("restart", 0), 0u) << c.name;
    }
}

TEST_F(ConfigReplacementTest, AFileThatCannotBeWrittenIsReportedAndNothingRestarts) {
    // No beats directory for winlogbeat: the agent does not make it.
    const Outcome replaced = replacement.checkVersionAndReplaceConfig("winlogbeat", "1.0.0");

    // The rest of the message is the system's own text, so only the prefix is compared; the check
    // after it shows that the error kind survives the added prefix.
    EXPECT_THAT(replaced, HasMessage(::testing::StartsWith("Could not replace config: ")));
    EXPECT_THAT(replaced, HasKind<SystemError>());
    // Writing the new file fails before the tester is reached, so there is no test entry either.
    EXPECT_THAT(calls, ElementsAre("fetch winlogbeat"));
    EXPECT_EQ(stored("winlogbeat_config_version"), std::nullopt);
}

// Whatever the beats agent says against the new file, the running one stays
// byte for byte, nothing restarts, the version is not recorded and no
// "<file>.new" is left; the same version offered again is tested again.
TEST_F(ConfigReplacementTest, AConfigurationTheBeatsAgentRejectsIsNeverInstalled) {
    struct Case {
        const char* name;
        Error verdict;
        std::string message;
    };
    // A refusal and a timeout are handled alike: either verdict gets the same prefix and ends the
    // replacement.
    const Case cases[] = {
        {"refused",
         Error("filebeat test config exited with status 1: Exiting: error loading config file"),
         "Could not validate config: filebeat test config exited with status 1: Exiting: error loading config file"},
        {"timed out",
         Error::of(ProgramTimedOutError(), "The program did not end within 30000 ms and was ended"),
         "Could not validate config: The program did not end within 30000 ms and was ended"},
    };
    for (const Case& c : cases) {
        calls.clear();
        log.journal.clear();
        registry.values = {{"filebeat_config_version", "1.0.0"}};
        writeFileBytes(configFile("filebeat"), "the running configuration");
        // Only the tester fails here; fetch, locator and restart would succeed, so whatever is
        // missing from the journal was stopped by the verdict.
        tester.verdicts = c.verdict;

        const Outcome replaced = replacement.checkVersionAndReplaceConfig("filebeat", "2.0.0");

        EXPECT_THAT(replaced, HasMessage(c.message)) << c.name;
        EXPECT_EQ(readFileBytes(configFile("filebeat")), "the running configuration") << c.name;
        EXPECT_FALSE(fs::exists(dir.path() / "beats" / "filebeat" / "filebeat.yml.new")) << c.name;
        EXPECT_EQ(stored("filebeat_config_version"), "1.0.0") << c.name;
        // The journal ends with the test. The file under test already carried the output section,
        // so the agent judged the complete text and not just the server's part.
        EXPECT_THAT(calls, ElementsAre("fetch filebeat",
                                       "test filebeat filebeat.yml.new with " + kServerConfig + kSectionFull))
            << c.name;
        EXPECT_THAT(log.journal.lines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("validated"))))
            << c.name;
    }
}

// The new file is already in place when the restart fails, but the version is recorded only after
// a restart that succeeds. The stored 1.0.0 therefore still differs from the offered 2.0.0, and
// the next answer goes through every step again.
TEST_F(ConfigReplacementTest, AFailedRestartKeepsTheOldVersionSoTheNextAnswerRepeatsIt) {
    registry.values = {{"filebeat_config_version", "1.0.0"}};
    beats.restarts = Error("Service [filebeat] can not be started");

    EXPECT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", "2.0.0"),
                HasMessage("Service [filebeat] can not be started"));
    // The file is not rolled back: the new configuration stays in place although the restart
    // failed.
    EXPECT_EQ(readFileBytes(configFile("filebeat")), kServerConfig + kSectionFull);
    EXPECT_EQ(stored("filebeat_config_version"), "1.0.0");

    beats.restarts = Outcome{};
    calls.clear();
    ASSERT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", "2.0.0"), IsOk());
    // Fetch, test and restart have all been repeated; none is skipped because the file already
    // holds the same text.
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(stored("filebeat_config_version"), "2.0.0");
}

TEST_F(ConfigReplacementTest, SettingsFailuresComeBackUnchanged) {
    // The stored version is read first, so a registry that cannot be opened stops the run before
    // the server is asked.
    registry.failOpen = true;
    const Outcome unreadable = replacement.checkVersionAndReplaceConfig("filebeat", "1.0.0");
    EXPECT_THAT(unreadable, HasMessage("Could not read or create a registry key [filebeat_config_version]: "
                                       "Access is denied."));
    EXPECT_THAT(calls, IsEmpty());

    registry.failOpen = false;
    // Writing the version is the last step, so this failure shows up only after the beats agent
    // has been restarted.
    registry.failWrite = true;
    EXPECT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", "1.0.0"),
                HasMessage("Could not save a registry key value: Access is denied."));
    EXPECT_EQ(calls.size(), 3u);  // fetched, tested and restarted; only the record failed
}

TEST_F(ConfigReplacementTest, TheSectionFollowsTheServerTextAsItCameAndNamesTheVerificationMode) {
    struct Case {
        const char* name;
        std::string serverText;
        std::optional<std::string> validate;
        std::string file;
    };
    // The section is appended without looking at how the text ends. "a: 1" gets exactly one line
    // break before the section, "a: 1" with its own CR LF gets an empty line, and an empty text
    // leaves the section alone in the file. Only "disabled" gives the mode none here; "enabled"
    // and an absent setting both give full.
    const Case cases[] = {
        {"no final line break", "a: 1", "enabled",
         "a: 1\noutput.logstash:\n  hosts: logs.example.test:5044\n  ssl.enabled: true\n"
         "  ssl.verification_mode: full\n"},
        {"final line break", "a: 1\r\n", "disabled",
         "a: 1\r\n\noutput.logstash:\n  hosts: logs.example.test:5044\n  ssl.enabled: true\n"
         "  ssl.verification_mode: none\n"},
        {"setting absent", "", std::nullopt, kSectionFull},
    };
    for (const Case& c : cases) {
        // This also forgets the version recorded by the case before; otherwise 3.0.0 would be
        // equal to the stored one from the second case on, and nothing would be written.
        registry.values.clear();
        if (c.validate) registry.values["validate_server_sertificate"] = *c.validate;
        server.configs = c.serverText;

        ASSERT_THAT(replacement.checkVersionAndReplaceConfig("filebeat", "3.0.0"), IsOk()) << c.name;
        EXPECT_EQ(readFileBytes(configFile("filebeat")), c.file) << c.name;
    }
}

// Calls the section builder directly, so neither the server nor the file system takes part; the
// host comes from the locator and the mode from the settings.
TEST_F(ConfigReplacementTest, CreateOutputConfNamesTheHostAndTheLogstashPort) {
    locator.host = std::string("10.0.0.7");
    registry.values = {{"validate_server_sertificate", "disabled"}};
    EXPECT_EQ(replacement.createOutputConf().value(),
              "\noutput.logstash:\n  hosts: 10.0.0.7:5044\n  ssl.enabled: true\n  ssl.verification_mode: none\n");
}

TEST_F(ConfigReplacementTest, CreateOutputConfPutsAnIPv6HostInBrackets) {
    locator.host = std::string("fd00::5");
    // With no setting stored the mode is full, as in the case of the absent setting above.
    EXPECT_EQ(replacement.createOutputConf().value(),
              "\noutput.logstash:\n  hosts: [fd00::5]:5044\n  ssl.enabled: true\n  ssl.verification_mode: full\n");
}

}  // namespace
}  // namespace qo::handler
