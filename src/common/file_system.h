// File system operations on UTF-8 paths, of any length on Windows.
#pragma once

#include <string>

#include "common/result.h"

namespace qo {

// Whether the system answers that nothing is at `path` (the file or a
// directory on the way not found). Any other answer, an error too, is false.
bool isAbsent(const std::string& path);

Outcome deleteFile(const std::string& path);

// Renames within one volume, replacing a file already at `to`.
Outcome moveFileReplacing(const std::string& from, const std::string& to);

// Puts the file `from` in the place of `to` in one step. A file already at
// `to` hands on its access rights and attributes (ReplaceFileW; its
// permission bits elsewhere), so that a replaced file is never more open than
// it was; where there is none, `from` is renamed.
Outcome replaceKeepingSecurity(const std::string& from, const std::string& to);

// Removes the directory and everything in it, read-only files included. A
// directory that is not there is no error; a link inside it is removed, not
// followed.
Outcome removeTree(const std::string& path);

// The operations above as an object, for the code whose tests keep the files.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    virtual bool isAbsent(const std::string& path) = 0;
    virtual Outcome deleteFile(const std::string& path) = 0;
    virtual Outcome moveFileReplacing(const std::string& from, const std::string& to) = 0;
    virtual Outcome removeTree(const std::string& path) = 0;
};

// The file system's own; never destroyed.
FileOperations& systemFileOperations();

}  // namespace qo
