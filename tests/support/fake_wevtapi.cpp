// A stand-in wevtapi.dll for Wine, whose own EvtOpenChannelEnum is a stub:
// it enumerates the channels listed, one UTF-8 line each, in the file named
// by QO_FAKE_WEVTAPI_CHANNELS, or, for a service, which does not get that
// variable, in system32\qo-wevtapi-channels.txt. Loaded in place of the
// system's copy with the DLL override wevtapi=native.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/wide.h"

namespace {

struct ChannelEnumeration {
    std::vector<std::wstring> paths;
    size_t next = 0;
};

}  // namespace

extern "C" {

__declspec(dllexport) HANDLE WINAPI EvtOpenChannelEnum(HANDLE session, DWORD flags) {
    wchar_t listPath[MAX_PATH];
    if (session != nullptr || flags != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (GetEnvironmentVariableW(L"QO_FAKE_WEVTAPI_CHANNELS", listPath, MAX_PATH) == 0) {
        const UINT length = GetSystemDirectoryW(listPath, MAX_PATH);
        constexpr wchar_t kServiceList[] = L"\\qo-wevtapi-channels.txt";
        if (length == 0 || length + std::size(kServiceList) > MAX_PATH) return nullptr;
        wcscpy(listPath + length, kServiceList);
    }
    std::ifstream list(std::filesystem::path(listPath), std::ios::binary);
    if (!list) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto* enumeration = new ChannelEnumeration;
    for (std::string line; std::getline(list, line);) enumeration->paths.push_back(qo::toWide(line));
    return enumeration;
}

__declspec(dllexport) BOOL WINAPI EvtNextChannelPath(HANDLE channelEnum, DWORD bufferUnits, LPWSTR buffer,
                                                     PDWORD bufferUsed) {
    auto* enumeration = static_cast<ChannelEnumeration*>(channelEnum);
    if (enumeration->next == enumeration->paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    const std::wstring& path = enumeration->paths[enumeration->next];
    *bufferUsed = static_cast<DWORD>(path.size() + 1);
    if (buffer == nullptr || bufferUnits < path.size() + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = L'\0';
    ++enumeration->next;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI EvtClose(HANDLE handle) {
    delete static_cast<ChannelEnumeration*>(handle);
    return TRUE;
}

}  // extern "C"
