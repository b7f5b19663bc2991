/*
 * Implements the file on a POSIX descriptor held in native_: create() opens it, the other methods
 * act on it, and close() gives it up. System call failures come back as the errno error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "common/errno_error.h"
#include "common/output_file.h"

namespace qo {

Result<OutputFile> OutputFile::create(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return lastErrnoError();
    return OutputFile(fd);
}

Outcome OutputFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(static_cast<int>(native_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastErrnoError();
        }
        // A write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

Outcome OutputFile::flush() {
    if (::fsync(static_cast<int>(native_)) != 0) return lastErrnoError();
    return {};
}

Outcome OutputFile::markReadOnly() {
    if (::fchmod(static_cast<int>(native_), 0444) != 0) return lastErrnoError();
    return {};
}

Outcome OutputFile::close() {
    if (native_ == kClosed) return {};
    // native_ is cleared before the result is known, so a failed close is not repeated by the
    // destructor on a number that may be in use again.
    if (::close(static_cast<int>(std::exchange(native_, kClosed))) != 0) return lastErrnoError();
    return {};
}

}  // namespace qo
