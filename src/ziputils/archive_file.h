// An archive file on disk, read where the reader asks (Windows build only).
#pragma once

#include <memory>
#include <string>

#include "common/result.h"
#include "ziputils/archive_bytes.h"

namespace qo::ziputils {

Result<std::unique_ptr<ArchiveBytes>> openArchiveFile(const std::string& path);

}  // namespace qo::ziputils
