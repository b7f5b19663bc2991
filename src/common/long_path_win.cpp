/*
 * Resolves a path with GetFullPathNameW, growing the buffer as needed, then puts the long-form
 * prefix on the result unless it is already there.
 */
#include "common/long_path_win.h"

#include <windows.h>

#include "common/grow_to_fit.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {

Result<std::wstring> longPath(const std::string& path) {
    const std::wstring wide = toWide(path);
    // The length without the NUL when the path fits, else the units needed.
    const auto ask = [&wide](std::wstring& buffer) -> Result<Fill> {
        const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0) return lastSystemError();
        // In a buffer of 261 units, a path of 260 returns 260 and fits; one of 261 returns 262,
        // its NUL included, and is asked for again.
        return Fill{.fits = length < buffer.size(), .size = length};
    };
    QO_ASSIGN_OR_RETURN(const std::wstring full, growToFit<std::wstring>(MAX_PATH + 1, ask));
    if (full.starts_with(L"\\\\?\\")) return full;
    // "\\server\share" loses its two leading backslashes here and becomes "\\?\UNC\server\share".
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace qo
