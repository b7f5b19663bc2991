/*
 * Creates a directory with its restricted rights already in place, so there is no moment at which
 * it carries rights inherited from its parent.
 */
#include <windows.h>
#include <sddl.h>

#include "common/private_directory_win.h"
#include "common/windows_error.h"

namespace qo {

Result<UniqueLocalMemory<void>> privateDirectorySecurity() {
    UniqueLocalMemory<void> descriptor;
    // Windows allocates the descriptor, and the wrapper that receives it through put() owns that
    // memory.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kPrivateDirectorySddl, SDDL_REVISION_1, descriptor.put(),
                                                              nullptr)) {
        return Error::wrap("Could not build the private directory's access rights", lastSystemError());
    }
    return descriptor;
}

Outcome createPrivateDirectory(const std::wstring& path) {
    QO_ASSIGN_OR_RETURN(const UniqueLocalMemory<void> descriptor, privateDirectorySecurity());
    // Only points to the descriptor, which must therefore live until CreateDirectoryW returns.
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    if (!CreateDirectoryW(path.c_str(), &security)) return lastSystemError();
    return {};
}

}  // namespace qo
