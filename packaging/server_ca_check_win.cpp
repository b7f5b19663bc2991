// The installer's check of SERVER_CA_SHA256 by the agent's own rules
// (registry/server_ca_pins.h), run by Windows Installer before its launch
// conditions: it sets the private property ServerCaSha256Accepted to "1"
// for hashes the agent can use (or none), and clears it otherwise, writing
// the reason to the installation's log.
#include "common/wide.h"
#include "msi_session_win.h"
#include "registry/server_ca_pins.h"

using qo::packaging::msiLog;
using qo::packaging::msiProperty;

extern "C" __declspec(dllexport) UINT __stdcall CheckServerCaSha256(MSIHANDLE install) {
    const auto pins = qo::registry::parseServerCaPins(qo::fromWide(msiProperty(install, L"SERVER_CA_SHA256")));
    if (!pins) msiLog(install, "SERVER_CA_SHA256 refused: " + pins.error().message());
    return MsiSetPropertyW(install, L"ServerCaSha256Accepted", pins ? L"1" : L"");
}
