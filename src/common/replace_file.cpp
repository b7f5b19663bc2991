#include "common/replace_file.h"

#include "common/file_system.h"
#include "common/output_file.h"

namespace qo {
namespace {

Outcome writeFlushed(const std::string& path, std::string_view content) {
    QO_ASSIGN_OR_RETURN(OutputFile file, OutputFile::create(path));
    QO_TRY(file.write(content));
    QO_TRY(file.flush());
    return file.close();
}

}  // namespace

std::string replacementFilePath(const std::string& path) { return path + ".new"; }

Outcome replaceFileContent(const std::string& path, std::string_view content) {
    const std::string replacement = replacementFilePath(path);
    Outcome written = writeFlushed(replacement, content);
    if (written) written = replaceKeepingSecurity(replacement, path);
    if (!written) (void)deleteFile(replacement);
    return written;
}

}  // namespace qo
