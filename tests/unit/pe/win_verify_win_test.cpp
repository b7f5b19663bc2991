/*
 * Checks how winVerify uses the Windows trust call, with a fake in its place that records its
 * arguments and returns chosen results. A verification takes two calls that belong together: the
 * first verifies and leaves a state handle in the structure, and the second closes that state. The
 * tests pin down the fields of both calls, which of two results is reported, and that a path which
 * cannot be converted leads to no call.
 */
#include "pe/win_verify_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/windows_error.h"
#include "support/result_matchers.h"

namespace qo::pe {
namespace {

using ::qo::testing::HasMessage;
using ::qo::testing::HoldsSystemError;
using ::qo::testing::IsOk;

// What one call of WinVerifyTrustEx was given, copied at the call.
struct Call {
    // `file` and `path` are copies of what `data` points to. The tests look at them after
    // winVerify has returned, when the pointers inside `data` must no longer be followed.
    HWND window;
    GUID action;
    WinTrustData data;
    WINTRUST_FILE_INFO file;
    std::wstring path;
};

constexpr GUID kGenericVerifyV2 = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};
// Any recognizable value that is not null will do, as the handle is only compared and never used
// to reach memory.
const HANDLE kState = reinterpret_cast<HANDLE>(0x5150);

// Answers `verifyResult` to the verify call, which stores a state, and
// `closeResult` to every later call.
struct FakeWinTrust {
    LONG verifyResult = 0;
    LONG closeResult = 0;
    std::vector<Call> calls = {};

    WinVerifyTrustCall call() {
        return [this](HWND window, GUID* action, WinTrustData* data) {
            // Copied before the state is stored below, so the first record shows the structure as
            // winVerify passed it, with a null handle.
            Call made{window, *action, *data, {}, {}};
            if (data->pFile != nullptr) {
                made.file = *data->pFile;
                made.path = data->pFile->pcwszFilePath;
            }
            calls.push_back(made);
            // The call just recorded is counted, so 1 means the first. The fake goes by the order
            // of calls and not by the requested action, which the tests check themselves.
            if (calls.size() > 1) return closeResult;
            data->hWVTStateData = kState;
            return verifyResult;
        };
    }
};

TEST(WinVerify, FillsTheWholeStructureThenClosesWithTheStateOfTheVerifyCall) {
    FakeWinTrust trust;
    // The path is UTF-8 with a letter of two bytes, which must arrive as the single UTF-16 unit
    // U+00FC.
    ASSERT_THAT(winVerify("C:\\update\\new \xc3\xbc.exe", trust.call()), IsOk());
    ASSERT_EQ(trust.calls.size(), 2u);

    for (const Call& call : trust.calls) {
        EXPECT_EQ(call.window, INVALID_HANDLE_VALUE);
        EXPECT_TRUE(IsEqualGUID(call.action, kGenericVerifyV2));
        // The sizes here are those for 8-byte pointers. The file structure, for example, has a
        // 4-byte length, 4 bytes of padding and three pointers: 32 bytes.
        EXPECT_EQ(call.data.cbStruct, 88u);
        EXPECT_EQ(call.data.pPolicyCallbackData, nullptr);
        EXPECT_EQ(call.data.pSIPClientData, nullptr);
        EXPECT_EQ(call.data.dwUIChoice, static_cast<DWORD>(WTD_UI_NONE));
        EXPECT_EQ(call.data.fdwRevocationChecks, static_cast<DWORD>(WTD_REVOKE_NONE));
        EXPECT_EQ(call.data.dwUnionChoice, static_cast<DWORD>(WTD_CHOICE_FILE));
        EXPECT_EQ(call.data.pwszURLReference, nullptr);
        EXPECT_EQ(call.data.dwProvFlags, 0u);
        EXPECT_EQ(call.data.dwUIContext, static_cast<DWORD>(WTD_UICONTEXT_EXECUTE));
        EXPECT_EQ(call.data.pSignatureSettings, nullptr);
        EXPECT_EQ(call.file.cbStruct, 32u);
        EXPECT_EQ(call.path, L"C:\\update\\new \u00fc.exe");
        EXPECT_EQ(call.file.hFile, nullptr);
        EXPECT_EQ(call.file.pgKnownSubject, nullptr);
    }
    EXPECT_EQ(trust.calls[0].data.dwStateAction, static_cast<DWORD>(WTD_STATEACTION_VERIFY));
    EXPECT_EQ(trust.calls[0].data.hWVTStateData, nullptr);
    EXPECT_EQ(trust.calls[1].data.dwStateAction, static_cast<DWORD>(WTD_STATEACTION_CLOSE));
    // Closing with any other handle would leave the state of the verify call unreleased.
    EXPECT_EQ(trust.calls[1].data.hWVTStateData, kState);
}

// `reported` is the code that must reach the caller: the verify result if it failed, otherwise the
// close result.
struct Results {
    std::string name;
    LONG verify;
    LONG close;
    LONG reported;  // 0: none
};

void PrintTo(const Results& testCase, std::ostream* out) { *out << testCase.name; }

class WinVerifyResults : public ::testing::TestWithParam<Results> {};

TEST_P(WinVerifyResults, ReportTheVerifyCallFirstAndAlwaysClose) {
    FakeWinTrust trust{.verifyResult = GetParam().verify, .closeResult = GetParam().close};
    const Outcome verified = winVerify("C:\\a.exe", trust.call());
    // Holds for failing verify results too, because a refused file also leaves a state to close.
    EXPECT_EQ(trust.calls.size(), 2u);
    if (GetParam().reported == 0) {
        EXPECT_THAT(verified, IsOk());
        return;
    }
    // The failure codes are negative as LONG; the cast keeps their bits for the unsigned system
    // error.
    const auto code = static_cast<DWORD>(GetParam().reported);
    EXPECT_THAT(verified, HasMessage("C:\\a.exe did not verify: " + systemError(code).message()));
    EXPECT_THAT(verified, HoldsSystemError(code));
}

// In BothFail the two codes differ, so the test can tell which one was reported. A failing close
// is an error even after a successful verification.
INSTANTIATE_TEST_SUITE_P(
    WinVerify, WinVerifyResults,
    ::testing::Values(Results{"BothSucceed", 0, 0, 0},
                      Results{"VerifyFails", TRUST_E_NOSIGNATURE, 0, TRUST_E_NOSIGNATURE},
                      Results{"BothFail", TRUST_E_BAD_DIGEST, ERROR_INVALID_PARAMETER, TRUST_E_BAD_DIGEST},
                      Results{"CloseFails", 0, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(WinVerify, PathWithANulIsRefusedWithoutAsking) {
    FakeWinTrust trust;
    // The length is given because construction from the literal alone would stop at the NUL: 8
    // characters, the NUL and 4 more make 13.
    const std::string path("C:\\a.exe\0.txt", 13);
    EXPECT_THAT(winVerify(path, trust.call()),
                HasMessage("unable to get utf16 of " + path + ": the text contains a NUL character"));
    EXPECT_TRUE(trust.calls.empty());
}

}  // namespace
}  // namespace qo::pe
