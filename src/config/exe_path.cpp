/*
 * Cuts the program part out of a command line and finds the file it names. The search asks a
 * FileLookup, so it makes no system call itself. A plain file at the path as given wins; the
 * ".exe" try comes second.
 */
#include "config/exe_path.h"

#include <utility>

#include "config/path_text.h"

namespace qo::config {
namespace {

Error isDirectoryError(const std::string& path) { return Error(path + " is directory"); }

}  // namespace

Result<std::string> programOfCommandLine(std::string_view commandLine) {
    std::string_view program;
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::string_view quoted = commandLine.substr(1);
        // Without a closing quote find() gives npos, and the whole rest is taken.
        program = quoted.substr(0, quoted.find('"'));
    } else {
        program = commandLine.substr(0, commandLine.find_first_of(" \t"));
    }
    if (program.empty()) return Error("The command line has no program path");
    return std::string(program);
}

Result<std::string> findExePath(const std::string& startedAs, FileLookup& files) {
    Result<std::string> path = files.fullPath(startedAs);
    if (!path) return std::move(path).error();

    Result<EntryType> entry = files.entryAt(*path);
    if (entry && *entry == EntryType::File) return path;
    // Kept for the end: when the ".exe" try finds nothing, the error returned is about the path as
    // given.
    Error notAFile = entry ? isDirectoryError(*path) : std::move(entry).error();

    if (!hasExtension(*path)) {
        const std::string withExe = *path + ".exe";
        const Result<EntryType> exeEntry = files.entryAt(withExe);
        if (exeEntry && *exeEntry == EntryType::File) return withExe;
        if (exeEntry) return isDirectoryError(withExe);
    }
    return notAFile;
}

}  // namespace qo::config
