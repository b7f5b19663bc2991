/*
 * Writes the new content to a sibling file, syncs it, then renames it over the target. Without the
 * sync first, a crash could leave the target's name on content that never reached the disk.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/error.h"
#include "common/replace_file.h"

namespace qo {
namespace {

Error lastErrno() { return Error::of(SystemError(static_cast<unsigned long>(errno)), std::strerror(errno)); }

// Closes the descriptor on every return path; a copy would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Outcome writeFlushed(const std::string& path, std::string_view content) {
    const Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (file.get() < 0) return lastErrno();
    // One write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the
    // remaining 6.
    while (!content.empty()) {
        const ssize_t written = ::write(file.get(), content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return lastErrno();
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::fsync(file.get()) != 0) return lastErrno();
    return {};
}

}  // namespace

Outcome replaceFileContent(const std::string& path, std::string_view content) {
    const std::string replacement = replacementFilePath(path);
    Outcome written = writeFlushed(replacement, content);
    // The error is read here because the unlink below may change errno.
    if (written && std::rename(replacement.c_str(), path.c_str()) != 0) written = lastErrno();
    if (!written) ::unlink(replacement.c_str());
    return written;
}

}  // namespace qo
