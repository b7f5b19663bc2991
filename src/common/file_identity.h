// What tells one state of a file from another without reading it: the
// volume, the file's index on it, its size and its last write time.
#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"

namespace qo {

struct FileIdentity {
    std::uint32_t volumeSerial = 0;
    std::uint64_t fileIndex = 0;
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0;  // FILETIME ticks

    bool operator==(const FileIdentity&) const = default;
};

class FileIdentities {
public:
    virtual ~FileIdentities() = default;

    // The identity of the file at `path` as it is now.
    virtual Result<FileIdentity> identify(const std::string& path) = 0;
};

// The file system's own (Windows build); never destroyed.
FileIdentities& systemFileIdentities();

}  // namespace qo
