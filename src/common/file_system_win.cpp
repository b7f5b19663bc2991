/*
 * Implements the file operations on the wide-character Win32 calls. Each one first turns its UTF-8
 * path into a long wide path, and a failed call becomes an error made from GetLastError. Removing
 * a tree works depth first, and its files go through the same deletion helper as deleteFile, which
 * handles the read-only attribute.
 */
#include <windows.h>

#include "common/file_system.h"
#include "common/long_path_win.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// Windows tells a missing last component from a missing directory on the way; both mean that
// nothing is there.
bool isNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A read-only file refuses deletion until the attribute is cleared.
Outcome deleteWidePath(const std::wstring& path, DWORD attributes) {
    if (DeleteFileW(path.c_str())) return {};
    const DWORD code = GetLastError();
    // Access can be denied for other reasons, so only a file known to be read-only gets a second
    // try. Attributes of 0 rule that out.
    if (code != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return systemError(code);
    if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) return lastSystemError();
    if (!DeleteFileW(path.c_str())) return lastSystemError();
    return {};
}

// Empties `dir` but leaves the directory itself to the caller. The first failure ends the work,
// and what was removed by then stays removed.
Outcome removeDirectoryContent(const std::wstring& dir) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = dir + L"\\*";
    UniqueFindHandle search(FindFirstFileW(pattern.c_str(), &found));
    if (!search) return lastSystemError();
    do {
        const std::wstring name = found.cFileName;
        // Following these entries would lead back into this directory or up into its parent. The
        // continue still runs FindNextFileW in the loop condition.
        if (name == L"." || name == L"..") continue;
        const std::wstring child = dir + L"\\" + name;
        const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (directory && !link) {
            QO_TRY(removeDirectoryContent(child));
            // RemoveDirectoryW takes only an empty directory, hence the recursion first.
            if (!RemoveDirectoryW(child.c_str())) return lastSystemError();
        } else if (directory) {
            // On a directory link this removes the link and leaves the target's content alone.
            if (!RemoveDirectoryW(child.c_str())) return lastSystemError();
        } else {
            QO_TRY(deleteWidePath(child, found.dwFileAttributes));
        }
    } while (FindNextFileW(search.get(), &found));
    // FindNextFileW returns false both at the end and on a failure; only the code tells them
    // apart.
    if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) return systemError(code);
    return {};
}

}  // namespace

bool isAbsent(const std::string& path) {
    const auto wide = longPath(path);
    // A path that cannot be converted says nothing about what is there, so it does not count as
    // absent.
    if (!wide) return false;
    if (GetFileAttributesW(wide->c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    return isNotFound(GetLastError());
}

Outcome deleteFile(const std::string& path) {
    QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // With unreadable attributes the deletion is still tried, so that its own error is the one
    // reported.
    return deleteWidePath(wide, attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes);
}

Outcome moveFileReplacing(const std::string& from, const std::string& to) {
    QO_ASSIGN_OR_RETURN(const std::wstring source, longPath(from));
    QO_ASSIGN_OR_RETURN(const std::wstring target, longPath(to));
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return lastSystemError();
    return {};
}

Outcome replaceKeepingSecurity(const std::string& from, const std::string& to) {
    QO_ASSIGN_OR_RETURN(const std::wstring replacement, longPath(from));
    QO_ASSIGN_OR_RETURN(const std::wstring replaced, longPath(to));
    // No flag to ignore merge errors: a file whose rights cannot be kept is not replaced.
    if (ReplaceFileW(replaced.c_str(), replacement.c_str(), nullptr, 0, nullptr, nullptr)) return {};
    // The code for a missing file leads on to the plain rename; every other one ends here.
    if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) return systemError(code);
    if (!MoveFileExW(replacement.c_str(), replaced.c_str(), MOVEFILE_REPLACE_EXISTING)) return lastSystemError();
    return {};
}

Outcome removeTree(const std::string& path) {
    QO_ASSIGN_OR_RETURN(const std::wstring dir, longPath(path));
    const DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        if (isNotFound(code)) return {};
        return systemError(code);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return deleteWidePath(dir, attributes);
    // When the path itself is a link, its content is not touched and only the link goes below.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) QO_TRY(removeDirectoryContent(dir));
    if (!RemoveDirectoryW(dir.c_str())) return lastSystemError();
    return {};
}

}  // namespace qo
