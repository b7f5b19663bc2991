#include "pe/win_verify_win.h"

#include <string>

#include "common/wide.h"
#include "common/windows_error.h"

namespace qo::pe {
namespace {

LONG callWinVerifyTrustEx(HWND window, GUID* action, WinTrustData* data) {
    return WinVerifyTrustEx(window, action, reinterpret_cast<WINTRUST_DATA*>(data));
}

}  // namespace

Outcome winVerify(std::string_view path, const WinVerifyTrustCall& call) {
    if (path.find('\0') != std::string_view::npos) {
        return Error("unable to get utf16 of " + std::string(path) + ": the text contains a NUL character");
    }
    const std::wstring widePath = toWide(path);
    WINTRUST_FILE_INFO file{};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath.c_str();

    WinTrustData data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    data.dwUIContext = WTD_UICONTEXT_EXECUTE;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const auto noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG verified = call(noWindow, &action, &data);
    // The verify call leaves state in hWVTStateData whatever it returned,
    // and its outcome counts too, so the close is made here rather than by
    // an owner that would drop its result.
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    const LONG closed = call(noWindow, &action, &data);

    const LONG failure = verified != 0 ? verified : closed;
    if (failure != 0) return Error::wrap(std::string(path) + " did not verify", systemError(static_cast<DWORD>(failure)));
    return {};
}

Outcome winVerify(std::string_view path) { return winVerify(path, callWinVerifyTrustEx); }

}  // namespace qo::pe
