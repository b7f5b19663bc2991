/*
 * Claims a name by creating a mutex under it and keeping the handle open until the process ends.
 */
#include <windows.h>

#include <mutex>
#include <vector>

#include "app/single_instance.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo::app {

Result<bool> claimFirstInstance(const std::string& name) {
    // Never destroyed: the claims end with the process, not before.
    static std::mutex* const guard = new std::mutex;
    static auto* const claims = new std::vector<UniqueKernelHandle>;
    const std::lock_guard lock(*guard);
    UniqueKernelHandle claim(CreateMutexW(nullptr, FALSE, toWide(name).c_str()));
    if (!claim) return lastSystemError();
    // CreateMutexW also succeeds when the name exists and tells so only through the last error,
    // which has to be read before another system call replaces it.
    const bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    claims->push_back(std::move(claim));
    return first;
}

}  // namespace qo::app
