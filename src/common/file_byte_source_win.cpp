/*
 * Opens a file, takes its size once, and serves reads at given offsets from the one handle it
 * owns. A read either fills the whole span or fails.
 */
#include "common/file_byte_source_win.h"

#include <algorithm>
#include <string>

#include "common/long_path_win.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// ReadFile counts in a 32-bit DWORD, so longer spans are read in several calls.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;

}  // namespace

Result<FileByteSource> FileByteSource::open(std::string_view path) {
    // CreateFileW would stop at the NUL and open another file.
    if (path.find('\0') != std::string_view::npos) return Error("the path contains a NUL character");
    QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(std::string(path)));
    // Sharing reads alone keeps others from opening the file to write or delete it while the
    // handle lives, so the size taken below holds.
    UniqueFileHandle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return lastSystemError();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return lastSystemError();
    return FileByteSource(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

Outcome FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    while (!into.empty()) {
        OVERLAPPED at{};
        // The offset is split into 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const auto wanted = static_cast<DWORD>(std::min(into.size(), kLargestRead));
        DWORD read = 0;
        if (!ReadFile(file_.get(), into.data(), wanted, &read, &at)) return lastSystemError();
        if (read == 0) return Error("the file ended at offset " + std::to_string(offset) + " while it was read");
        offset += read;
        into = into.subspan(read);
    }
    return {};
}

}  // namespace qo
