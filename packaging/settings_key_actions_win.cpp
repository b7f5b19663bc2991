// The installer's deferred work on the settings key, run as LocalSystem
// between the installation of the files and the service's first start.
#include <windows.h>

#include <string>

#include "common/reg_key.h"
#include "common/wide.h"
#include "config/product.h"
#include "msi_session_win.h"
#include "registry/settings_key_rights_win.h"
#include "registry/settings_store.h"

using qo::packaging::msiLog;
using qo::packaging::msiProperty;
using qo::registry::kHttpsProxyValueName;

namespace {

UINT finish(MSIHANDLE install, const qo::Outcome& done) {
    if (done) return ERROR_SUCCESS;
    msiLog(install, done.error().message());
    return ERROR_INSTALL_FAILURE;
}

qo::Outcome writeHttpsProxy(const std::string& url) {
    QO_ASSIGN_OR_WRAP(qo::CreatedRegKey created,
                      qo::RegKey::create(HKEY_LOCAL_MACHINE, qo::config::kSettingsKeyPath, KEY_SET_VALUE),
                      std::string("Could not open the settings key to write ") + kHttpsProxyValueName);
    QO_TRY_WRAP(created.key.writeText(kHttpsProxyValueName, url),
                std::string("Could not write ") + kHttpsProxyValueName);
    return {};
}

}  // namespace

// Closes the key before any setting is written, so that a proxy's password
// is never readable by every user, not even until the service first starts
// (which an image installed with START_SERVICE=0 may not do for long).
extern "C" __declspec(dllexport) UINT __stdcall ProtectSettingsKey(MSIHANDLE install) {
    return finish(install, qo::registry::protectSettingsKey());
}

// The proxy comes as the action's data, not on reg.exe's command line, where
// every process on the machine could read its password.
extern "C" __declspec(dllexport) UINT __stdcall WriteHttpsProxy(MSIHANDLE install) {
    return finish(install, writeHttpsProxy(qo::fromWide(msiProperty(install, L"CustomActionData"))));
}
