// Directories that the agent and the updater make for their own files, open
// to SYSTEM and the Administrators alone (Windows build only).
#pragma once

#include <string>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo {

// Full control for SYSTEM and the Administrators, passed on to everything
// made inside; protected, so that nothing is inherited from the parent.
inline constexpr wchar_t kPrivateDirectorySddl[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// kPrivateDirectorySddl as the security descriptor that CreateDirectoryW takes.
Result<UniqueLocalMemory<void>> privateDirectorySecurity();

// CreateDirectoryW with that descriptor. Fails as CreateDirectoryW does, also
// when something is already at `path` (ERROR_ALREADY_EXISTS), whose rights
// stay as they are.
Outcome createPrivateDirectory(const std::wstring& path);

}  // namespace qo
