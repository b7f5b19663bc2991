/*
 * Builds an access list from kSettingsKeySddl and sets it on the settings key, creating the key
 * when it is missing. The list is built before the key is touched, so a failure there leaves the
 * key as it was.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "common/reg_key.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "config/product.h"
#include "registry/settings_key_rights_win.h"

namespace qo::registry {

Outcome protectSettingsKey() {
    // Owns the memory that dacl points into below, so it must live until SetSecurityInfo has
    // returned.
    UniqueLocalMemory<void> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSettingsKeySddl, SDDL_REVISION_1, descriptor.put(),
                                                              nullptr)) {
        return Error::wrap("Could not build the settings key's access rights", lastSystemError());
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
        return Error::wrap("Could not build the settings key's access rights", lastSystemError());
    }
    // WRITE_DAC is the right needed to replace the access list; no right to the key's values is
    // asked for.
    QO_ASSIGN_OR_WRAP(CreatedRegKey created,
                      RegKey::create(HKEY_LOCAL_MACHINE, config::kSettingsKeyPath, WRITE_DAC | READ_CONTROL),
                      "Could not open the settings key to set its access rights");
    // SetSecurityInfo, unlike RegSetKeySecurity, passes the rights on to the
    // subkeys that exist.
    const DWORD result = SetSecurityInfo(created.key.get(), SE_REGISTRY_KEY,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr);
    // SetSecurityInfo returns its error code instead of leaving it for GetLastError, so the code
    // itself is passed on.
    if (result != ERROR_SUCCESS) {
        return Error::wrap("Could not set the settings key's access rights", systemError(result));
    }
    return {};
}

}  // namespace qo::registry
