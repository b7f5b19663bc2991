/*
 * Tests the install paths in real processes, because a program's command line and working
 * directory are fixed when it starts. The fixture copies a probe program into a temporary tree,
 * starts it with a chosen command line and reads back the lines it wrote to a file. Those lines
 * are compared with paths built here by std::filesystem. A separate test calls
 * GetAgentUpdateZipPath in this process and looks at the directories it makes.
 */
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/wide.h"
#include "common/windows_error.h"
#include "config/paths.h"
#include "support/access_rights_win.h"
#include "support/started_program_win.h"

namespace qo::config {
namespace {

namespace fs = std::filesystem;

// The buffer has room for the longest path Windows allows, so the name is not cut short. The call
// returns the length without the final zero, and resizing to it drops the unused rest.
fs::path thisProgram() {
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer);
}

// MAX_PATH + 1 is the longest result GetTempPathW gives. The path it returns ends in a backslash,
// which the update path test relies on.
fs::path tempDir() {
    std::wstring buffer(MAX_PATH + 1, L'\0');
    buffer.resize(GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data()));
    return fs::path(buffer);
}

// Converts through wide text, because path::string() would use the system's code page and could
// change characters outside it.
std::string text(const fs::path& path) { return fromWide(path.wstring()); }

std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What the probe writes for a program at `exe`: the program path, its
// directory, then each install path, in the probe's order.
constexpr size_t kProbeLines = 9;

// The list must keep the order in which the probe writes, as the tests compare whole vectors.
std::vector<std::string> installPaths(const fs::path& exe) {
    const fs::path dir = exe.parent_path();
    const fs::path beats = dir / "beats";
    std::vector<std::string> lines;
    for (const fs::path& path : {exe, dir, dir / "quorvane-orchestrator-service.exe",
                                 dir / "quorvane-orchestrator-updater.exe", dir / "update",
                                 beats / "filebeat" / "filebeat.yml", beats / "winlogbeat" / "winlogbeat.yml",
                                 beats / "filebeat" / "filebeat.exe", beats / "winlogbeat" / "winlogbeat.exe"}) {
        lines.push_back("ok " + text(path));
    }
    return lines;
}

// An install directory laid out for each step of the program path search:
//   Program Files\X\quorvane-orchestrator-service.exe   the program
//   blocked\svc.exe, blocked\svc\                       a directory in the way
//   blocked\other.exe\, blocked\data.d\                 directories only
class ExePathOfAChild : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = tempDir() / ("qo-exe-path-" + std::to_string(GetCurrentProcessId()));
        // Process numbers are used again, so a run that was cut off may have left a directory of
        // this name.
        fs::remove_all(root_);
        installDir_ = root_ / "Program Files" / "X";
        blockedDir_ = root_ / "blocked";
        fs::create_directories(installDir_);
        fs::create_directories(blockedDir_ / "svc");
        fs::create_directories(blockedDir_ / "other.exe");
        fs::create_directories(blockedDir_ / "data.d");
        // The probe has to be built into the same directory as this test program; copy_file throws
        // if it is not there.
        const fs::path probe = thisProgram().parent_path() / "exe_path_probe.exe";
        fs::copy_file(probe, installDir_ / "quorvane-orchestrator-service.exe");
        // This copy stands beside the directory "svc", so "svc" finds the directory first and the
        // file on the retry.
        fs::copy_file(probe, blockedDir_ / "svc.exe");
    }

    void TearDown() override { fs::remove_all(root_); }

    // Runs `program` with exactly `commandLine` in `workingDir`; the lines it wrote.
    std::vector<std::string> run(const fs::path& program, const std::wstring& commandLine,
                                 const fs::path& workingDir) {
        const fs::path output = root_ / "probe-output.txt";
        // Without this, a program that wrote nothing would seem to have written the lines of the
        // run before.
        fs::remove(output);
        const Result<unsigned long> exitCode =
            testing::runProgram({program, commandLine, workingDir, {L"QO_PROBE_OUTPUT=" + output.wstring()}});
        // A program that did not start gives an empty list after the failure is noted, so the
        // caller's comparison fails too and names the case.
        if (!exitCode) {
            ADD_FAILURE() << exitCode.error().message();
            return {};
        }
        EXPECT_EQ(*exitCode, 0u);
        return readLines(output);
    }

    fs::path root_, installDir_, blockedDir_;
};

TEST_F(ExePathOfAChild, EachStepOfTheSearch) {
    const fs::path service = installDir_ / "quorvane-orchestrator-service.exe";
    const fs::path svc = blockedDir_ / "svc.exe";
    // The text is asked of the system, since its wording depends on the system and its language.
    const std::string notFound = systemError(ERROR_FILE_NOT_FOUND).message();
    struct Case {
        const char* name;
        fs::path program;
        std::wstring commandLine;
        fs::path workingDir;
        std::string exe;
    };
    // The program to start is given apart from the command line, so the command line can name
    // something missing or a directory while a real program still runs. In the dot-dot row the
    // working directory is "blocked", so "..\Program Files\X" leads back to the install directory.
    // "other" is missing and its retry meets the directory other.exe, which the error names.
    const Case cases[] = {
        {"absolute path with a space", service, L"\"" + service.wstring() + L"\"", root_, "ok " + text(service)},
        {"relative path", service, L".\\quorvane-orchestrator-service.exe", installDir_, "ok " + text(service)},
        {"path with dot-dot", service, L"\"..\\Program Files\\X\\quorvane-orchestrator-service.exe\"", blockedDir_,
         "ok " + text(service)},
        {"no extension", service, L"quorvane-orchestrator-service", installDir_, "ok " + text(service)},
        {"directory in the way", svc, L"svc", blockedDir_, "ok " + text(svc)},
        {"the .exe retry names a directory", svc, L"other", blockedDir_,
         "error " + text(blockedDir_ / "other.exe") + " is directory"},
        {"a directory with an extension", svc, L"data.d", blockedDir_,
         "error " + text(blockedDir_ / "data.d") + " is directory"},
        {"nothing there", svc, L"missing", blockedDir_, "error " + notFound},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = run(c.program, c.commandLine, c.workingDir);
        if (c.exe.rfind("ok ", 0) == 0) {
            // Cutting off the three characters of "ok " leaves the program path, from which all
            // nine expected lines follow.
            EXPECT_EQ(lines, installPaths(fs::path(toWide(c.exe.substr(3))))) << c.name;
        } else {
            // Each install path depends on the program path, so a failed search must show up as
            // the same error on all nine lines.
            EXPECT_EQ(lines, std::vector<std::string>(kProbeLines, c.exe))
                << c.name << ": every path passes the error on unchanged";
        }
    }
}

// The caller gets a path in a directory that already exists and is its own to fill and remove;
// this test removes both at the end.
TEST(UpdateZipPath, EachCallMakesANewDirectoryInTheTempDirectory) {
    const Result<std::string> first = GetAgentUpdateZipPath();
    const Result<std::string> second = GetAgentUpdateZipPath();
    ASSERT_TRUE(first.ok()) << first.error().message();
    ASSERT_TRUE(second.ok()) << second.error().message();

    const fs::path firstPath(toWide(*first));
    const fs::path secondPath(toWide(*second));
    const std::string temp = text(tempDir());
    for (const fs::path& path : {firstPath, secondPath}) {
        EXPECT_EQ(path.filename(), "update.zip");
        EXPECT_TRUE(fs::is_directory(path.parent_path())) << text(path);
        EXPECT_FALSE(fs::exists(path)) << "the file itself is not created";
        // parent_path gives no final backslash while the temp path has one, so it is added before
        // comparing.
        EXPECT_EQ(text(path.parent_path().parent_path()) + "\\", temp);
    }
    // Two calls in a row must not share a directory, or one download could overwrite the other.
    EXPECT_NE(firstPath.parent_path(), secondPath.parent_path());
    // As Wine keeps rights (POSIX mode bits): nobody else is let in.
    const Result<qo::testing::ReadBackRights> rights = qo::testing::readBackRights(firstPath.parent_path().wstring());
    ASSERT_TRUE(rights.ok()) << rights.error().message();
    EXPECT_THAT(rights->allowed, ::testing::Not(::testing::Contains(qo::testing::kEveryoneSid)));
    fs::remove_all(firstPath.parent_path());
    fs::remove_all(secondPath.parent_path());
}

}  // namespace
}  // namespace qo::config
