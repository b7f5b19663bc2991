// Replacing the whole content of a file in one step: a reader, or a process
// that starts after a crash, finds the old content or the new, never a part.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace qo {

// Writes `content` to "<path>.new" beside the file (truncating a stale one a
// crash may have left), flushes it to the disk and puts it in the place of
// `path`, whose access rights and attributes the new content keeps (a file
// that may hold credentials stays as closed as an administrator made it).
// On failure the file at `path` is as it was and "<path>.new" is removed.
Outcome replaceFileContent(const std::string& path, std::string_view content);

// The two steps of replaceFileContent, for a caller that checks the new
// content on the disk before it takes the file's place. The first writes
// and flushes "<path>.new" and returns its path; the second puts it in the
// place of `path`. Each removes "<path>.new" when it fails.
Result<std::string> writeReplacementFile(const std::string& path, std::string_view content);
Outcome putReplacementInPlace(const std::string& path);

// The name of the file that is written before it replaces `path`.
std::string replacementFilePath(const std::string& path);

}  // namespace qo
