// Where extraction writes: directories and files under paths that the
// archive rules have already accepted. The Windows form writes to disk;
// tests record what would be written.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::ziputils {

class FileWriter {
public:
    virtual ~FileWriter() = default;
    virtual Outcome write(std::string_view data) = 0;
    // Ends the file; whatever was written stays.
    virtual Outcome close() = 0;
};

class ExtractTarget {
public:
    virtual ~ExtractTarget() = default;
    // The directory and any missing parents.
    virtual Outcome createDirectories(const std::string& path) = 0;
    // A new file or an existing one truncated, open for writing even when it is marked read-only.
    virtual Result<std::unique_ptr<FileWriter>> createFile(const std::string& path, bool readOnly) = 0;
};

}  // namespace qo::ziputils
