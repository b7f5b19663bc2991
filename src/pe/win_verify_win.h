// Asking Windows whether it trusts a file's embedded Authenticode signature.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo::pe {

// WINTRUST_DATA up to and including pSignatureSettings, as 64-bit Windows
// lays it out; MinGW's declaration stops before pSignatureSettings.
struct WinTrustData {
    DWORD cbStruct;
    void* pPolicyCallbackData;
    void* pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
    void* pSignatureSettings;
};

static_assert(sizeof(WinTrustData) == 88);
static_assert(offsetof(WinTrustData, pFile) == 40);
static_assert(offsetof(WinTrustData, dwStateAction) == 48);
static_assert(offsetof(WinTrustData, hWVTStateData) == 56);
static_assert(offsetof(WinTrustData, dwUIContext) == 76);
static_assert(offsetof(WinTrustData, pSignatureSettings) == 80);
static_assert(offsetof(WinTrustData, dwUIContext) == offsetof(WINTRUST_DATA, dwUIContext));
static_assert(sizeof(WINTRUST_FILE_INFO) == 32);

// WinVerifyTrustEx, or a stand-in in tests.
using WinVerifyTrustCall = std::function<LONG(HWND window, GUID* action, WinTrustData* data)>;

// Verifies with WINTRUST_ACTION_GENERIC_VERIFY_V2, no user interface and no
// revocation check, then always closes the verification state. An error reads
// "<path> did not verify: <the system's message>".
Outcome winVerify(std::string_view path, const WinVerifyTrustCall& call);
Outcome winVerify(std::string_view path);

}  // namespace qo::pe
