/*
 * Gives extraction its disk side: it creates the directories a path lacks and hands out writers
 * over OutputFile. Directories that already exist are left as they are; only new ones go through
 * createPrivateDirectory. A writer's read-only mark waits until close(), after the data is
 * written.
 */
#include <windows.h>

#include <utility>
#include <vector>

#include "common/long_path_win.h"
#include "common/output_file.h"
#include "common/private_directory_win.h"
#include "common/windows_error.h"
#include "ziputils/disk_target.h"

namespace qo::ziputils {
namespace {

// False for a missing path and for a file alike; createDirectories() asks for the attributes again
// to tell them apart.
bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The long path without its last component; the path itself at a root.
std::wstring parentOf(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L'\\');
    // A root such as "\\?\C:\" ends in its separator and comes back unchanged, which is how the
    // climb in createDirectories() knows it can go no higher.
    if (separator == std::wstring::npos || separator + 1 == path.size()) return path;
    const std::wstring parent = path.substr(0, separator);
    // "\\?\C:" is no directory; its root is "\\?\C:\".
    if (parent.size() >= 2 && parent.back() == L':') return parent + L'\\';
    return parent;
}

class DiskFile : public FileWriter {
public:
    DiskFile(OutputFile file, bool readOnly) : file_(std::move(file)), readOnly_(readOnly) {}

    Outcome write(std::string_view data) override { return file_.write(data); }

    Outcome close() override {
        if (readOnly_) QO_TRY(file_.markReadOnly());
        return file_.close();
    }

private:
    OutputFile file_;
    bool readOnly_;
};

class DiskTarget : public ExtractTarget {
public:
    Outcome createDirectories(const std::string& path) override {
        QO_ASSIGN_OR_RETURN(std::wstring directory, longPath(path));
        std::vector<std::wstring> missing;
        // Climbs to the nearest existing directory, noting the missing ones innermost first. For
        // "\\?\C:\a\b\c" with only "a" present, the list holds the paths of "c", then "b".
        for (std::wstring at = directory; !isDirectory(at); at = parentOf(at)) {
            if (GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES) return systemError(ERROR_ALREADY_EXISTS);
            // The same path twice means that even the root is not there, such as an absent drive;
            // without this the climb would not end.
            if (!missing.empty() && missing.back() == at) break;
            missing.push_back(at);
        }
        // Reversed, so that each parent exists before its child is created.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            Outcome made = createPrivateDirectory(*it);
            // A directory that has appeared since the climb counts as made; a file of that name
            // does not.
            if (!made && (!holdsSystemError(made.error(), ERROR_ALREADY_EXISTS) || !isDirectory(*it))) return made;
        }
        return {};
    }

    Result<std::unique_ptr<FileWriter>> createFile(const std::string& path, bool readOnly) override {
        QO_ASSIGN_OR_RETURN(OutputFile file, OutputFile::create(path));
        return std::unique_ptr<FileWriter>(std::make_unique<DiskFile>(std::move(file), readOnly));
    }
};

}  // namespace

std::unique_ptr<ExtractTarget> makeDiskTarget() { return std::make_unique<DiskTarget>(); }

}  // namespace qo::ziputils
