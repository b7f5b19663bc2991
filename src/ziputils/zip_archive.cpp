/*
 * Reads a ZIP archive from its end: the end record gives the place of the central directory, whose
 * records become the `ZipEntry` list, and an entry's local header gives the place of its data.
 * `open` settles whatever can be judged from the directory alone, so the later steps rely on a
 * known method, no encryption and sizes that fit. For each file, `locateData` must come before
 * `readData`, which takes the offset it returned. Data reaches the output piece by piece, before
 * the final size and CRC-32 checks, so a failure can follow output already handed on.
 */
#include "ziputils/zip_archive.h"

#include <algorithm>
#include <optional>

#include "common/crc32.h"
#include "common/inflater.h"
#include "common/little_endian.h"
#include "common/outside_text.h"

namespace qo::ziputils {
namespace {

// Values as `readU32` reads them, lowest byte first: 0x06054b50 stands in the archive as 50 4B 05
// 06, "PK" and two more bytes.
constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;

// Sizes of the fixed parts alone; names, extra fields and comments follow them with lengths of
// their own.
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kCentralHeaderBytes = 46;
constexpr std::size_t kLocalHeaderBytes = 30;
constexpr std::size_t kLongestComment = 0xFFFF;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;

// Any one of these bits makes `readCentralHeader` refuse the entry as encrypted.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kFlagMaskedLocalHeaders = 0x2000;

// The host system in the high byte of "version made by": which meaning the
// external attributes have.
constexpr unsigned kHostMsDos = 0;
constexpr unsigned kHostUnix = 3;
constexpr unsigned kHostNtfs = 11;
constexpr unsigned kHostVfat = 14;
constexpr unsigned kHostMacOs = 19;

// The DOS bits lie at the low end of the external attributes; the Unix mode, in octal here, fills
// the upper 16 bits.
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixOwnerWrite = 0200;

// Bounds how much of an entry's data is read into memory at a time, whatever size it declares.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

// Reasons name entries as the package wrote them.
Error invalid(const std::string& reason) { return Error("Invalid ZIP archive: " + escapeControls(reason)); }
Error unsupported(const std::string& reason) { return Error("Unsupported ZIP archive: " + escapeControls(reason)); }

// The end record's fields, with `offset` as the record's own position in the archive, which the
// central directory must not run past.
struct EndRecord {
    std::uint64_t offset = 0;
    std::uint16_t disk = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t entriesOnDisk = 0;
    std::uint16_t entries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
};

// The end record is the last one whose comment reaches exactly to the end
// of the archive, so a signature inside a comment is not taken for it.
Result<EndRecord> findEndRecord(const ByteSource& bytes) {
    const std::uint64_t size = bytes.size();
    if (size < kEndRecordBytes) return invalid("no end of central directory record");
    // The record starts at most 22 + 65535 = 65557 bytes before the end. An archive of 100000
    // bytes is searched from 34443; for one shorter than 65557 the `min` makes the start 0 instead
    // of letting the subtraction wrap.
    const std::uint64_t searchFrom = size - std::min<std::uint64_t>(size, kEndRecordBytes + kLongestComment);
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> tail, readRange(bytes, searchFrom, size - searchFrom, "end of the archive"));
    // Walks backwards to 0 with an unsigned index: the test comes before the decrement, so a tail
    // of 100 bytes is tried at 78, 77 and so on down to 0.
    for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
        if (readU32(tail, at) != kEndRecordSignature) continue;
        // The comment length must equal the bytes left behind the record: in a tail of 100 bytes,
        // a record at 70 needs a comment of exactly 8.
        if (std::size_t{readU16(tail, at + 20)} != tail.size() - at - kEndRecordBytes) continue;
        EndRecord record;
        record.offset = searchFrom + at;
        record.disk = readU16(tail, at + 4);
        record.directoryDisk = readU16(tail, at + 6);
        record.entriesOnDisk = readU16(tail, at + 8);
        record.entries = readU16(tail, at + 10);
        record.directorySize = readU32(tail, at + 12);
        record.directoryOffset = readU32(tail, at + 16);
        // A ZIP64 locator stands directly before the end record; the first test keeps the
        // subtraction from wrapping.
        if (at >= kZip64LocatorBytes && readU32(tail, at - kZip64LocatorBytes) == kZip64LocatorSignature) {
            return unsupported("ZIP64 records");
        }
        return record;
    }
    return invalid("no end of central directory record");
}

Outcome checkEndRecord(const EndRecord& end) {
    // In these fields a value of all one bits says that the real one is in a ZIP64 record, so it
    // must not be used as a count, size or offset.
    if (end.entries == 0xFFFF || end.entriesOnDisk == 0xFFFF || end.directorySize == 0xFFFFFFFF ||
        end.directoryOffset == 0xFFFFFFFF) {
        return unsupported("ZIP64 records");
    }
    if (end.disk != 0 || end.directoryDisk != 0 || end.entriesOnDisk != end.entries) {
        return unsupported("the archive spans several disks");
    }
    // Added in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass.
    if (std::uint64_t{end.directoryOffset} + end.directorySize > end.offset) {
        return invalid("the central directory lies outside the archive");
    }
    // Holds the count against the bytes there are before `open` reserves room for it: 10 entries
    // need at least 460 bytes of directory.
    if (std::uint64_t{end.entries} * kCentralHeaderBytes > end.directorySize) {
        return invalid("the central directory is too small for " + std::to_string(end.entries) + " entries");
    }
    return {};
}

// Accepts the backslash too, because some Windows writers use it in place of the slash that the
// format asks for.
bool endsWithSeparator(std::string_view name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Needs `entry.name` to be set already, as a trailing separator marks a directory whatever the
// host says. The attributes can add that mark but not remove it, and for a host not named here the
// name alone decides.
void readAttributes(std::uint16_t versionMadeBy, std::uint32_t externalAttributes, ZipEntry& entry) {
    const unsigned host = versionMadeBy >> 8;
    entry.isDirectory = endsWithSeparator(entry.name);
    if (host == kHostUnix || host == kHostMacOs) {
        const std::uint32_t mode = externalAttributes >> 16;
        // Some writers leave the mode out altogether; that is no request for a read-only file.
        if (mode == 0) return;
        // Attributes of 0x81240000 give mode 0100444: the type is not a directory and the
        // owner-write bit is clear, so the entry is a read-only file.
        entry.isDirectory = entry.isDirectory || (mode & kUnixTypeMask) == kUnixDirectory;
        entry.readOnly = (mode & kUnixOwnerWrite) == 0;
    } else if (host == kHostMsDos || host == kHostNtfs || host == kHostVfat) {
        entry.isDirectory = entry.isDirectory || (externalAttributes & kDosDirectory) != 0;
        entry.readOnly = (externalAttributes & kDosReadOnly) != 0;
    }
}

// Reads the record at `at` and moves `at` to the next one. `at` must not exceed the directory's
// size, or the unsigned subtractions would wrap; the length check before the advance keeps that
// true from call to call.
Result<ZipEntry> readCentralHeader(std::span<const std::uint8_t> directory, std::size_t& at, std::uint64_t directoryOffset) {
    if (directory.size() - at < kCentralHeaderBytes || readU32(directory, at) != kCentralHeaderSignature) {
        return invalid("central directory record cut short or missing");
    }
    const std::span<const std::uint8_t> header = directory.subspan(at, kCentralHeaderBytes);
    const std::size_t nameLength = readU16(header, 28);
    // The extra field and comment count only towards the step to the next record; their contents
    // are not read.
    const std::size_t variableLength = nameLength + readU16(header, 30) + readU16(header, 32);
    if (directory.size() - at - kCentralHeaderBytes < variableLength) {
        return invalid("central directory record cut short or missing");
    }
    ZipEntry entry;
    entry.name = std::string(asChars(directory.subspan(at + kCentralHeaderBytes, nameLength)));
    at += kCentralHeaderBytes + variableLength;

    const std::uint16_t flags = readU16(header, 8);
    entry.method = readU16(header, 10);
    entry.crc32 = readU32(header, 16);
    entry.compressedSize = readU32(header, 20);
    entry.uncompressedSize = readU32(header, 24);
    entry.localHeaderOffset = readU32(header, 42);
    readAttributes(readU16(header, 4), readU32(header, 38), entry);

    if (entry.compressedSize == 0xFFFFFFFF || entry.uncompressedSize == 0xFFFFFFFF ||
        entry.localHeaderOffset == 0xFFFFFFFF) {
        return unsupported("ZIP64 records");
    }
    if ((flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedLocalHeaders)) != 0) {
        return unsupported("entry " + entry.name + " is encrypted");
    }
    if (entry.method != kStored && entry.method != kDeflated) {
        return unsupported("entry " + entry.name + " uses compression method " + std::to_string(entry.method));
    }
    // `readStored` goes by the compressed size while the extraction bound adds up the uncompressed
    // one, so without this a stored entry could declare 0 bytes and still write many.
    if (entry.method == kStored && entry.compressedSize != entry.uncompressedSize) {
        return invalid("stored entry " + entry.name + " declares two sizes");
    }
    // A first check with the shortest possible local header; `locateData` repeats it once the name
    // and extra lengths are known. With the directory at 1000, an entry at 80 with 900 bytes would
    // end at 1010 and is refused.
    if (entry.localHeaderOffset + kLocalHeaderBytes + entry.compressedSize > directoryOffset) {
        return invalid("entry " + entry.name + " lies outside the archive's data");
    }
    return entry;
}

}  // namespace

// The archive keeps a pointer to `bytes`, not a copy, so the source must outlive it.
Result<ZipArchive> ZipArchive::open(const ByteSource& bytes) {
    QO_ASSIGN_OR_RETURN(const EndRecord end, findEndRecord(bytes));
    QO_TRY(checkEndRecord(end));
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> directory,
                        readRange(bytes, end.directoryOffset, end.directorySize, "central directory"));
    std::vector<ZipEntry> entries;
    entries.reserve(end.entries);
    std::size_t at = 0;
    for (std::uint16_t i = 0; i < end.entries; ++i) {
        QO_ASSIGN_OR_RETURN(ZipEntry entry, readCentralHeader(directory, at, end.directoryOffset));
        entries.push_back(std::move(entry));
    }
    return ZipArchive(bytes, end.directoryOffset, std::move(entries));
}

// Call it once for each entry: the span is remembered, so a second call finds the entry
// overlapping itself and fails.
Result<std::uint64_t> ZipArchive::locateData(const ZipEntry& entry) {
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> header,
                        readRange(*bytes_, entry.localHeaderOffset, kLocalHeaderBytes, "local header of " + entry.name));
    if (readU32(header, 0) != kLocalHeaderSignature) return invalid("no local header for entry " + entry.name);
    // The lengths come from the local header because its extra field may differ from the central
    // one. A header at 100 with an 8-byte name and 4 extra bytes puts the data at 142.
    const std::uint64_t dataOffset = entry.localHeaderOffset + kLocalHeaderBytes + readU16(header, 26) + readU16(header, 28);
    const std::uint64_t dataEnd = dataOffset + entry.compressedSize;
    if (dataEnd > centralDirectoryOffset_) return invalid("entry " + entry.name + " lies outside the archive's data");
    for (const Span& span : located_) {
        // Spans are half-open, so entries may touch: after one that covers 100 to 192, the next
        // may begin at 192.
        if (entry.localHeaderOffset < span.end && span.begin < dataEnd) {
            return invalid("entry " + entry.name + " overlaps entry " + span.name);
        }
    }
    located_.push_back({entry.localHeaderOffset, dataEnd, entry.name});
    return dataOffset;
}

// `readCentralHeader` lets only two methods through, so whatever is not stored is deflated.
Outcome ZipArchive::readData(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output) {
    return entry.method == kStored ? readStored(entry, dataOffset, output) : readDeflated(entry, dataOffset, output);
}

Outcome ZipArchive::readStored(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output) {
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < entry.compressedSize;) {
        // 150000 bytes are read as 65536, 65536 and 18928.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPieceBytes, entry.compressedSize - done));
        QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> piece, readRange(*bytes_, dataOffset + done, length, "data of " + entry.name));
        crc = crc32(asChars(piece), crc);
        QO_TRY(output(asChars(piece)));
        done += length;
    }
    // An empty entry skips the loop and leaves the CRC at 0, which is the value it must declare.
    if (crc != entry.crc32) return invalid("entry " + entry.name + " fails its CRC-32 check");
    return {};
}

Outcome ZipArchive::readDeflated(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output) {
    Inflater inflater(InflateFormat::rawDeflate);
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    // Carries an error out of `take`, which can only answer the inflater with true or false.
    std::optional<Error> failure;
    const Inflater::Output take = [&](std::string_view piece) {
        // Counted before the piece is handed on, so the piece that crosses the declared size is
        // never written.
        produced += piece.size();
        if (produced > entry.uncompressedSize) {
            failure = invalid("entry " + entry.name + " inflates past its declared size of " +
                              std::to_string(entry.uncompressedSize) + " bytes");
            return false;
        }
        crc = crc32(piece, crc);
        Outcome taken = output(piece);
        if (!taken) failure = std::move(taken).error();
        return !failure.has_value();
    };
    for (std::uint64_t done = 0; done < entry.compressedSize;) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPieceBytes, entry.compressedSize - done));
        QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> piece, readRange(*bytes_, dataOffset + done, length, "data of " + entry.name));
        Outcome fed = inflater.feed(asChars(piece), take);
        // Looked at before `fed`, so that a refusal by `take` is reported with its own reason and
        // not the inflater's.
        if (failure) return *failure;
        if (!fed) return Error::wrap("Invalid ZIP archive: entry " + escapeControls(entry.name), std::move(fed).error());
        done += length;
    }
    if (!inflater.complete()) return invalid("entry " + entry.name + " ends before its deflate stream does");
    // Only too little data can fail here; too much was stopped in `take`.
    if (produced != entry.uncompressedSize) {
        return invalid("entry " + entry.name + " holds " + std::to_string(produced) + " bytes, not the declared " +
                       std::to_string(entry.uncompressedSize));
    }
    if (crc != entry.crc32) return invalid("entry " + entry.name + " fails its CRC-32 check");
    return {};
}

}  // namespace qo::ziputils
