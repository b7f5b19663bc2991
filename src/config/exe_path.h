// Finding the running program file from the path it was started by.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::config {

enum class EntryType { File, Directory };

// What the search needs of the file system.
class FileLookup {
public:
    virtual ~FileLookup() = default;
    // The path made absolute against the current directory.
    virtual Result<std::string> fullPath(const std::string& path) = 0;
    // What is at the path, or the error of the lookup when nothing is.
    virtual Result<EntryType> entryAt(const std::string& path) = 0;
};

// The absolute path of the program file started as `startedAs`; without an
// extension, the same path with ".exe" is tried as well, the way the command
// processor finds programs.
Result<std::string> findExePath(const std::string& startedAs, FileLookup& files);

// The program part of a Windows command line, read as the system reads it:
// up to the closing quote when the line starts with one (backslashes as they
// are), else up to the first blank or tab. An error when that part is empty.
Result<std::string> programOfCommandLine(std::string_view commandLine);

// findExePath for the first argument of this process's command line.
Result<std::string> getExePath();

}  // namespace qo::config
