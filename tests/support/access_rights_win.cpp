/*
 * Reads the owner and DACL of a path from the system and turns the owner and each plain allowing
 * entry into SID text.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/access_rights_win.h"

namespace qo::testing {
namespace {

Result<std::string> sidText(PSID sid) {
    UniqueLocalMemory<wchar_t> text;
    if (!ConvertSidToStringSidW(sid, text.put())) return lastSystemError();
    return fromWide(text.get());
}

}  // namespace

Result<ReadBackRights> readBackRights(const std::wstring& path) {
    // Both pointers lead into the descriptor's memory, so they hold only while it lives and are
    // not freed themselves.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    UniqueLocalMemory<void> descriptor;
    const DWORD status =
        GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, descriptor.put());
    if (status != ERROR_SUCCESS) return systemError(status);
    ReadBackRights rights;
    QO_ASSIGN_OR_RETURN(rights.owner, sidText(owner));
    // A null DACL grants everyone full access, whereas an empty one lets nobody in and yields an
    // empty list.
    if (dacl == nullptr) return Error("no DACL: everyone is let in");
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) return lastSystemError();
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // SidStart is only the first part of the SID, which runs on past the struct, so its
        // address is passed.
        QO_ASSIGN_OR_RETURN(std::string sid, sidText(&allowed->SidStart));
        rights.allowed.push_back(std::move(sid));
    }
    return rights;
}

}  // namespace qo::testing
