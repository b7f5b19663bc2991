// The installer's check of SERVER_CA_SHA256 by the agent's own rules
// (registry/server_ca_pins.h), run by Windows Installer before its launch
// conditions: it sets the private property ServerCaSha256Accepted to "1"
// for hashes the agent can use (or none), and clears it otherwise, writing
// the reason to the installation's log.
#include <string>

#include "common/wide.h"
#include "common/win_handles.h"
#include "registry/server_ca_pins.h"

namespace {

std::wstring property(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    ++size;
    if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

void log(MSIHANDLE install, const std::string& text) {
    const qo::UniqueMsiHandle record(MsiCreateRecord(1));
    if (!record) return;
    MsiRecordSetStringW(record.get(), 0, qo::toWide(text).c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall CheckServerCaSha256(MSIHANDLE install) {
    const auto pins = qo::registry::parseServerCaPins(qo::fromWide(property(install, L"SERVER_CA_SHA256")));
    if (!pins) log(install, "SERVER_CA_SHA256 refused: " + pins.error().message());
    return MsiSetPropertyW(install, L"ServerCaSha256Accepted", pins ? L"1" : L"");
}
