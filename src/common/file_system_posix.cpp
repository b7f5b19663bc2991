#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "common/errno_error.h"
#include "common/file_system.h"

namespace qo {

bool isAbsent(const std::string& path) {
    struct stat info {};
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

Outcome removeTree(const std::string& path) {
    std::error_code failure;
    std::filesystem::remove_all(path, failure);
    if (failure) return Error::of(SystemError(static_cast<unsigned long>(failure.value())), failure.message());
    return {};
}

}  // namespace qo
