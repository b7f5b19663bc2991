/*
 * Implements the file on a Windows handle, stored in native_ as an integer. create() passes the
 * path through longPath() before opening it, and the other methods turn native_ back into a HANDLE
 * for each call.
 */
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/output_file.h"
#include "common/long_path_win.h"
#include "common/windows_error.h"

namespace qo {
namespace {

HANDLE handleOf(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

}  // namespace

Result<OutputFile> OutputFile::create(const std::string& path) {
    QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(path));
    // Share mode 0 keeps others from opening the file while this handle is open.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lastSystemError();
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

Outcome OutputFile::write(std::string_view bytes) {
    constexpr std::size_t kChunk = 1 << 20;
    while (!bytes.empty()) {
        // WriteFile takes a 32-bit size, so the piece is bounded before the cast: 2.5 MiB goes out
        // as 1, 1 and 0.5 MiB.
        const DWORD size = static_cast<DWORD>(std::min(bytes.size(), kChunk));
        DWORD written = 0;
        if (!WriteFile(handleOf(native_), bytes.data(), size, &written, nullptr)) return lastSystemError();
        bytes.remove_prefix(written);
    }
    return {};
}

Outcome OutputFile::flush() {
    if (!FlushFileBuffers(handleOf(native_))) return lastSystemError();
    return {};
}

Outcome OutputFile::markReadOnly() {
    // Times left at zero tell Windows to keep the file's timestamps, so only the attributes
    // change.
    FILE_BASIC_INFO info{};
    info.FileAttributes = FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(handleOf(native_), FileBasicInfo, &info, sizeof(info))) return lastSystemError();
    return {};
}

Outcome OutputFile::close() {
    if (native_ == kClosed) return {};
    if (!CloseHandle(handleOf(std::exchange(native_, kClosed)))) return lastSystemError();
    return {};
}

}  // namespace qo
