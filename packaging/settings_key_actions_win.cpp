// The installer's deferred work on the settings key, run as LocalSystem
// between the installation of the files and the service's first start.
#include <windows.h>

#include "msi_session_win.h"
#include "registry/settings_key_rights_win.h"

using qo::packaging::msiLog;

namespace {

UINT finish(MSIHANDLE install, const qo::Outcome& done) {
    if (done) return ERROR_SUCCESS;
    msiLog(install, done.error().message());
    return ERROR_INSTALL_FAILURE;
}

}  // namespace

// Closes the key before any setting is written, so that a proxy's password
// is never readable by every user, not even until the service first starts
// (which an image installed with START_SERVICE=0 may not do for long).
extern "C" __declspec(dllexport) UINT __stdcall ProtectSettingsKey(MSIHANDLE install) {
    return finish(install, qo::registry::protectSettingsKey());
}
