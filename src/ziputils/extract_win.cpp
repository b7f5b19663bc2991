/*
 * Opens the archive file and unpacks it through the disk target; a failure to open gains the
 * archive's path, while errors from `extractArchive` are returned as they come.
 */
#include "common/file_byte_source_win.h"
#include "ziputils/disk_target.h"
#include "ziputils/extract_archive.h"
#include "ziputils/ziputils.h"

namespace qo::ziputils {

Outcome Extract(const std::string& archivePath, const std::string& destination) {
    QO_ASSIGN_OR_WRAP(FileByteSource archive, FileByteSource::open(archivePath),
                      "Could not open archive " + archivePath);
    const std::unique_ptr<ExtractTarget> disk = makeDiskTarget();
    return extractArchive(archive, destination, *disk);
}

}  // namespace qo::ziputils
