/*
 * Builds the new content in a sibling file and swaps it in only after that file has been written,
 * flushed and closed without error. Both steps derive the sibling's name from the target path, so
 * a caller running them separately passes the same path to each.
 */
#include "common/replace_file.h"

#include "common/file_system.h"
#include "common/output_file.h"

namespace qo {
namespace {

Outcome writeFlushed(const std::string& path, std::string_view content) {
    QO_ASSIGN_OR_RETURN(OutputFile file, OutputFile::create(path));
    QO_TRY(file.write(content));
    QO_TRY(file.flush());
    // Closing explicitly lets a failure at this last point count as a failed write.
    return file.close();
}

}  // namespace

std::string replacementFilePath(const std::string& path) { return path + ".new"; }

Result<std::string> writeReplacementFile(const std::string& path, std::string_view content) {
    std::string replacement = replacementFilePath(path);
    // The write error is what the caller gets; the result of the cleanup is dropped.
    if (Outcome written = writeFlushed(replacement, content); !written) {
        (void)deleteFile(replacement);
        return std::move(written).error();
    }
    return replacement;
}

Outcome putReplacementInPlace(const std::string& path) {
    const std::string replacement = replacementFilePath(path);
    Outcome placed = replaceKeepingSecurity(replacement, path);
    if (!placed) (void)deleteFile(replacement);
    return placed;
}

Outcome replaceFileContent(const std::string& path, std::string_view content) {
    QO_TRY(writeReplacementFile(path, content));
    return putReplacementInPlace(path);
}

}  // namespace qo
