// A reader of ZIP archives over untrusted bytes: the end of central
// directory record, the central directory in its order, and each entry's
// data, stored or deflated, checked against its declared sizes and CRC-32.
// Every size, offset and count read from the archive is checked against
// the archive before it is used. ZIP64, multi-disk archives, encryption and
// compression methods other than stored and deflated are refused.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/byte_source.h"

namespace qo::ziputils {

struct ZipEntry {
    std::string name;
    bool isDirectory = false;
    // The archive marks the entry not writable (owner-write bit clear, or
    // the read-only attribute); false where the archive records no bits.
    bool readOnly = false;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localHeaderOffset = 0;
};

class ZipArchive {
public:
    // Takes one piece of an entry's data; an error stops the reading.
    using Output = std::function<Outcome(std::string_view piece)>;

    // Reads and checks the end record and the whole central directory.
    static Result<ZipArchive> open(const ByteSource& bytes);

    const std::vector<ZipEntry>& entries() const { return entries_; }

    // Reads the entry's local header; the offset of its data.
    Result<std::uint64_t> locateData(const ZipEntry& entry);

    // Hands the entry's data, inflated, to `output` in bounded pieces; fails
    // on data that inflates past the declared size, falls short of it, or
    // whose CRC-32 differs.
    Outcome readData(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output);

private:
    struct Span {
        std::uint64_t begin;
        std::uint64_t end;
        std::string name;
    };

    ZipArchive(const ByteSource& bytes, std::uint64_t centralDirectoryOffset, std::vector<ZipEntry> entries)
        : bytes_(&bytes), centralDirectoryOffset_(centralDirectoryOffset), entries_(std::move(entries)) {}

    Outcome readStored(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output);
    Outcome readDeflated(const ZipEntry& entry, std::uint64_t dataOffset, const Output& output);

    const ByteSource* bytes_;
    std::uint64_t centralDirectoryOffset_;
    std::vector<ZipEntry> entries_;
    // Each located entry's local header and data, to refuse entries that share bytes.
    std::vector<Span> located_;
};

}  // namespace qo::ziputils
