/*
 * Opens an archive on disk and serves ranges of it by position. The size is taken once at opening
 * and bounds each later read. Each request to the system carries its own offset, so reads may come
 * in any order.
 */
#include <windows.h>

#include <algorithm>

#include "common/win_handles.h"
#include "common/windows_error.h"
#include "ziputils/archive_file.h"
#include "ziputils/long_path_win.h"

namespace qo::ziputils {
namespace {

// Keeps one request within ReadFile's 32-bit count; longer ranges take several rounds.
constexpr std::size_t kLargestRead = 1 << 30;

class FileArchiveBytes : public ArchiveBytes {
public:
    FileArchiveBytes(UniqueFileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    std::uint64_t size() const override { return size_; }

    Result<std::string> read(std::uint64_t offset, std::size_t length) override {
        // Checked before the string is allocated, and by subtraction so that a huge length cannot
        // wrap the sum.
        if (offset > size_ || length > size_ - offset) return Error("read past the end of the archive");
        std::string bytes(length, '\0');
        for (std::size_t done = 0; done < length;) {
            // The handle is not opened for overlapped work, so this only sets the position and
            // ReadFile still waits. The 64-bit position is split: 0x100000010 gives Offset 0x10
            // and OffsetHigh 1.
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset + done);
            at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            const auto wanted = static_cast<DWORD>(std::min(length - done, kLargestRead));
            DWORD got = 0;
            if (!ReadFile(file_.get(), bytes.data() + done, wanted, &got, &at)) {
                return Error::wrap("Could not read the archive", lastSystemError());
            }
            // A round that adds no bytes would repeat for ever.
            if (got == 0) return Error("the archive file ended early");
            done += got;
        }
        return bytes;
    }

private:
    UniqueFileHandle file_;
    std::uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<ArchiveBytes>> openArchiveFile(const std::string& path) {
    QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(path));
    // Others may read the file but not open it for writing while this handle lives, which keeps
    // the size taken below true.
    UniqueFileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Error::wrap("Could not open archive " + path, lastSystemError());
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Error::wrap("Could not open archive " + path, lastSystemError());
    return std::unique_ptr<ArchiveBytes>(
        std::make_unique<FileArchiveBytes>(std::move(file), static_cast<std::uint64_t>(size.QuadPart)));
}

}  // namespace qo::ziputils
