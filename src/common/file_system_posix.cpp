/*
 * Implements the file operations on POSIX calls and std::filesystem, turning each failure into an
 * error that carries the system's code.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/errno_error.h"
#include "common/file_system.h"

namespace qo {

bool isAbsent(const std::string& path) {
    struct stat info {};
    // lstat looks at a link itself, so a dangling link is not absent.
    if (::lstat(path.c_str(), &info) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

Outcome deleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) return lastErrnoError();
    return {};
}

Outcome moveFileReplacing(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return lastErrnoError();
    return {};
}

Outcome replaceKeepingSecurity(const std::string& from, const std::string& to) {
    struct stat kept {};
    if (::stat(to.c_str(), &kept) == 0) {
        // The bits are set before the rename, so the file never stands at `to` with its former
        // ones. The mask drops the file type from st_mode.
        if (::chmod(from.c_str(), kept.st_mode & 07777) != 0) return lastErrnoError();
    } else if (errno != ENOENT) {
        return lastErrnoError();
    }
    return moveFileReplacing(from, to);
}

Outcome removeTree(const std::string& path) {
    std::error_code failure;
    // The error_code overload reports a failure through `failure` instead of throwing.
    std::filesystem::remove_all(path, failure);
    if (failure) return Error::of(SystemError(static_cast<unsigned long>(failure.value())), failure.message());
    return {};
}

}  // namespace qo
