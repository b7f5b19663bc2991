// Who may read and change the settings key (Windows build only). It may
// hold a proxy's password and holds the agent's identity toward the server,
// so it is closed to everyone but SYSTEM and the Administrators.
#pragma once

#include "common/result.h"

namespace qo::registry {

// Full control for SYSTEM and the Administrators, passed on to subkeys;
// protected, so that nothing is inherited from SOFTWARE.
inline constexpr wchar_t kSettingsKeySddl[] = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";

// Gives the settings key (made when missing) exactly kSettingsKeySddl's
// access rights, whatever made it and whatever rights it had.
Outcome protectSettingsKey();

}  // namespace qo::registry
