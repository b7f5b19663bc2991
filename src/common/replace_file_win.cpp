/*
 * Writes the new content to a sibling file through Win32 calls, flushes it and moves it over the
 * target. The sibling's handle closes when writeFlushed returns, which must precede the move,
 * since the file was opened without sharing.
 */
#include <windows.h>

#include <algorithm>
#include <cstddef>

#include "common/replace_file.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo {
namespace {

Outcome writeAll(HANDLE file, std::string_view content) {
    // WriteFile takes a 32-bit length, so longer content goes in pieces of at most 1 MiB; 2.5 MiB
    // takes at least three calls.
    constexpr std::size_t kChunk = 1 << 20;
    while (!content.empty()) {
        const DWORD size = static_cast<DWORD>(std::min(content.size(), kChunk));
        DWORD written = 0;
        if (!WriteFile(file, content.data(), size, &written, nullptr)) return lastSystemError();
        content.remove_prefix(written);
    }
    return {};
}

Outcome writeFlushed(const std::wstring& path, std::string_view content) {
    UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return lastSystemError();
    QO_TRY(writeAll(file.get(), content));
    if (!FlushFileBuffers(file.get())) return lastSystemError();
    return {};
}

}  // namespace

Outcome replaceFileContent(const std::string& path, std::string_view content) {
    const std::wstring target = toWide(path);
    const std::wstring replacement = toWide(replacementFilePath(path));
    Outcome written = writeFlushed(replacement, content);
    if (written && !MoveFileExW(replacement.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Saved before DeleteFileW, which may replace the thread's last error.
        written = lastSystemError();
    }
    if (!written) DeleteFileW(replacement.c_str());
    return written;
}

}  // namespace qo
