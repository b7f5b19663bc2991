/*
 * Turns a ZIP archive into directories and files on an `ExtractTarget`. The archive is opened and
 * its entry list held against the two bounds before the first write; then each name becomes a
 * path, and a file entry passes through `createFile`, `locateData` and `readData` into the writer.
 * One `ZipArchive` serves the whole run, since it remembers the spans it has located and compares
 * later entries with them.
 */
#include "ziputils/extract_archive.h"

#include <string>
#include <vector>

#include "config/path_text.h"
#include "ziputils/entry_path.h"
#include "ziputils/errors.h"
#include "ziputils/zip_archive.h"

namespace qo::ziputils {
namespace {

constexpr const char* kInsufficientPermissions = "Could extract update zip: insufficient permissions";
constexpr const char* kFileNotInArchive = "Could extract update zip: file not in archive";
constexpr const char* kCanNotBeCopied = "Could extract update zip: file can not be copied from archive";

Error failed(const char* message, Error cause) { return Error::of(ExtractError(), message, std::move(cause)); }

Error tooLarge(const std::string& exceeded) { return Error::of(ExtractError(), "Could not extract update: " + exceeded); }

Outcome checkBounds(const std::vector<ZipEntry>& entries) {
    if (entries.size() > kMaxExtractEntries) {
        return tooLarge("the archive holds " + std::to_string(entries.size()) + " entries, more than " +
                        std::to_string(kMaxExtractEntries));
    }
    std::uint64_t declared = 0;
    // The sum cannot wrap: at most 4096 sizes remain, each below 2^32, so it stays under 2^44.
    for (const ZipEntry& entry : entries) declared += entry.uncompressedSize;
    if (declared > kMaxExtractBytes) {
        return tooLarge("the entries declare " + std::to_string(declared) + " bytes, more than " +
                        std::to_string(kMaxExtractBytes));
    }
    return {};
}

Outcome extractFile(ZipArchive& archive, const ZipEntry& entry, const std::string& path, ExtractTarget& target) {
    // An archive need not list a file's directory before the file, or at all, so the parent is
    // made here.
    if (Outcome made = target.createDirectories(config::parentDir(path)); !made) {
        return failed(kInsufficientPermissions, std::move(made).error());
    }
    Result<std::unique_ptr<FileWriter>> file = target.createFile(path, entry.readOnly);
    if (!file) return failed(kInsufficientPermissions, std::move(file).error());
    Result<std::uint64_t> dataOffset = archive.locateData(entry);
    if (!dataOffset) return failed(kFileNotInArchive, std::move(dataOffset).error());
    FileWriter& writer = **file;
    Outcome copied = archive.readData(entry, *dataOffset, [&](std::string_view piece) { return writer.write(piece); });
    // Closed whether or not the copy succeeded; a copy error is reported ahead of a close error
    // because it came first.
    Outcome closed = writer.close();
    if (!copied) return failed(kCanNotBeCopied, std::move(copied).error());
    if (!closed) return failed(kCanNotBeCopied, std::move(closed).error());
    return {};
}

}  // namespace

Outcome extractArchive(const ByteSource& bytes, const std::string& destination, ExtractTarget& target) {
    QO_ASSIGN_OR_RETURN(ZipArchive archive, ZipArchive::open(bytes));
    QO_TRY(checkBounds(archive.entries()));
    // `locateData` adds to the archive's spans and leaves `entries()` alone, so the loop's
    // reference stays valid.
    for (const ZipEntry& entry : archive.entries()) {
        QO_ASSIGN_OR_RETURN(const std::string path, entryTarget(destination, entry.name));
        // A directory's data is never located or read, though its declared size counted towards
        // the bound.
        if (entry.isDirectory) {
            QO_TRY_WRAP(target.createDirectories(path), "Error crating directory " + path);
            continue;
        }
        QO_TRY(extractFile(archive, entry, path, target));
    }
    return {};
}

}  // namespace qo::ziputils
