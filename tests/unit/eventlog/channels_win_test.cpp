#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/wide.h"
#include "eventlog/channel_enum.h"
#include "support/started_program_win.h"

namespace qo::eventlog {
namespace {

namespace fs = std::filesystem;

// Wine's ntdll exports wine_get_version and the one of Windows does not.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

fs::path thisProgramDir() {
    std::wstring buffer(32768, L'\0');
    // The call returns the length without the final zero, so the resize cuts off the unused rest
    // of the buffer.
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer).parent_path();
}

fs::path systemDir() {
    std::wstring buffer(MAX_PATH, L'\0');
    buffer.resize(GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size())));
    return fs::path(buffer);
}

// CopyFileW: the library's copy_file takes any two files of one drive for
// the same file under MinGW (no inode numbers) and refuses to overwrite.
bool copyFile(const fs::path& from, const fs::path& to) {
    return CopyFileW(from.wstring().c_str(), to.wstring().c_str(), FALSE) != 0;
}

TEST(EnumerateChannelsOnThisSystem, ListsTheChannelsOrSaysWhyNot) {
    const Result<std::vector<std::string>> channels = EnumerateChannels(systemEvtApi());
    if (underWine()) {
        // Wine's EvtOpenChannelEnum is a stub that fails without an error code.
        ASSERT_FALSE(channels.ok());
        EXPECT_EQ(channels.error().message(), "EvtOpenChannelEnum returned no handle and no error code");
    } else {
        ASSERT_TRUE(channels.ok()) << channels.error().message();
        EXPECT_NE(std::find(channels->begin(), channels->end(), "Application"), channels->end());
    }
}

// The system's wevtapi.dll replaced by the stand-in for one test, and put back.
class StandInWevtapi : public ::testing::Test {
protected:
    // The system's DLL is saved before it is overwritten, and TearDown restores only from that
    // saved copy. A failure before the save therefore leaves the system's file as it was.
    void SetUp() override {
        if (!underWine()) GTEST_SKIP() << "the stand-in is loaded through Wine's DLL overrides";
        // The process id keeps runs side by side apart; a directory left by an earlier process
        // with the same id is emptied first.
        workDir_ = fs::temp_directory_path() / ("qo-wevtapi-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(workDir_);
        fs::create_directories(workDir_);
        ASSERT_TRUE(copyFile(systemWevtapi_, workDir_ / "wevtapi.dll.saved"));
        ASSERT_TRUE(copyFile(thisProgramDir() / "fake-wevtapi.dll", systemWevtapi_));
    }

    void TearDown() override {
        if (fs::exists(workDir_ / "wevtapi.dll.saved")) {
            EXPECT_TRUE(copyFile(workDir_ / "wevtapi.dll.saved", systemWevtapi_));
        }
        fs::remove_all(workDir_);
    }

    // The probe's lines for an enumeration of `channels` (UTF-8 lines).
    std::vector<std::string> probeLines(const std::string& channels) {
        const fs::path list = workDir_ / "channels.txt";
        const fs::path output = workDir_ / "output.txt";
        std::ofstream(list, std::ios::binary) << channels;
        // The overrides take effect as a process loads its DLLs, so the listing has to run in a
        // new one. "wevtapi=n" asks for the native file instead of Wine's builtin, and the empty
        // value turns mscoree and mshtml off.
        const Result<unsigned long> exitCode = testing::runProgram(
            {thisProgramDir() / "channels_probe.exe",
             L"channels_probe.exe",
             workDir_,
             {L"WINEDLLOVERRIDES=wevtapi=n;mscoree,mshtml=", L"QO_FAKE_WEVTAPI_CHANNELS=" + list.wstring(),
              L"QO_PROBE_OUTPUT=" + output.wstring()}});
        if (!exitCode) {
            // An ASSERT macro cannot be used here, since it returns without a value.
            ADD_FAILURE() << exitCode.error().message();
            return {};
        }
        EXPECT_EQ(*exitCode, 0u);
        std::ifstream in(output, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    const fs::path systemWevtapi_ = systemDir() / "wevtapi.dll";
    fs::path workDir_;
};

TEST_F(StandInWevtapi, EveryChannelComesThroughTheRealCalls) {
    EXPECT_EQ(probeLines("Application\nSystem\nMicrosoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Operational\n"
                         "A\xF0\x9F\x98\x80" "B\n"),
              (std::vector<std::string>{"ok Application", "ok System",
                                        "ok Microsoft-Windows-\xC3\x9Cn\xC3\xAF" "code/Operational",
                                        "ok A\xEF\xBF\xBD\xEF\xBF\xBD" "B"}));
    // An empty list is a success: the probe writes an empty file and still exits with 0.
    EXPECT_EQ(probeLines(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace qo::eventlog
