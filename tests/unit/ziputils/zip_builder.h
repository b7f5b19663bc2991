// ZIP archives written byte by byte for the reader's tests, with every field
// that a hostile or broken archive could get wrong open to change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "support/deflated.h"

namespace qo::ziputils::testing {

// Serialises a declarative description of an archive into one in-memory string: local headers with
// their data, then the central directory, an optional ZIP64 locator and the end record. The first
// pass over the entries records each local header's offset and each payload's real length, which
// the directory pass needs, so the order of the passes matters. Optional fields replace only the
// declared numbers and never move or resize the bytes actually written, which is how headers and
// contents are made to disagree.
constexpr std::uint16_t kMadeByUnix = 3 << 8 | 20;
constexpr std::uint16_t kMadeByMsDos = 0 << 8 | 20;
constexpr std::uint16_t kMadeByNtfs = 11 << 8 | 20;
// The Unix mode sits in the upper 16 bits of the external attributes: octal 0100644 is 0x81A4,
// giving 0x81A40000, a regular file with rw-r--r--.
constexpr std::uint32_t kUnixFile644 = 0100644u << 16;

struct EntrySpec {
    std::string name{};
    std::string data{};  // the entry's plain content
    std::uint16_t method = 8;
    std::uint16_t flags = 0;
    std::uint16_t madeBy = kMadeByUnix;
    std::uint32_t externalAttributes = kUnixFile644;
    // What the records declare instead of the true values.
    std::optional<std::uint32_t> crc{};
    // Overrides go into both the local and the central record, so the two still agree with each
    // other while differing from the data.
    std::optional<std::uint32_t> compressedSize{};
    std::optional<std::uint32_t> uncompressedSize{};
    // The central record points at the local header of this earlier entry.
    std::optional<std::size_t> localHeaderOf{};
    // Bytes written as the entry's data instead of its compressed content.
    std::optional<std::string> rawData{};
    std::uint32_t localSignature = 0x04034b50;
    // Only the length is declared; no extra bytes follow the name. With 10 here, a reader that
    // honours it starts the data 10 bytes late.
    std::optional<std::uint16_t> localExtraLength{};
};

struct ArchiveSpec {
    std::vector<EntrySpec> entries{};
    std::string comment{};
    // Replaces both entry counts in the end record; the number of central records written stays
    // the same.
    std::optional<std::uint16_t> entryCount{};
    std::optional<std::uint32_t> directorySize{};
    std::optional<std::uint32_t> directoryOffset{};
    std::uint16_t disk = 0;
    bool zip64Locator = false;
    // Order of the central records, as indices into `entries`; default in order.
    std::vector<std::size_t> directoryOrder{};
};

// Emits the low byte first, as ZIP requires, and drops bits above 16, so a name or comment length
// must not exceed 65535 to be declared truly.
inline void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& out, std::uint32_t value) {
    // Low half first keeps the whole value little-endian: 0x04034b50 becomes the bytes 50 4B 03
    // 04, which begin with "PK".
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

inline std::string entryData(const EntrySpec& entry) {
    // Raw bytes win over the method and are not compressed, yet the default CRC and uncompressed
    // size still come from the plain content.
    if (entry.rawData) return *entry.rawData;
    // Every method other than 8 gets the content unchanged, so an unsupported method number can be
    // declared over stored bytes.
    return entry.method == 8 ? qo::testing::rawDeflate(entry.data) : entry.data;
}

inline std::string buildZip(const ArchiveSpec& spec) {
    std::string out;
    std::vector<std::uint32_t> localOffsets;
    std::vector<std::uint32_t> compressedSizes;
    for (const EntrySpec& entry : spec.entries) {
        const std::string data = entryData(entry);
        // Taken before the signature is written, so it is the offset of the header itself.
        localOffsets.push_back(static_cast<std::uint32_t>(out.size()));
        compressedSizes.push_back(static_cast<std::uint32_t>(data.size()));
        put32(out, entry.localSignature);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);  // time and date
        put32(out, entry.crc.value_or(qo::crc32(entry.data)));
        put32(out, entry.compressedSize.value_or(static_cast<std::uint32_t>(data.size())));
        put32(out, entry.uncompressedSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, entry.localExtraLength.value_or(0));
        out += entry.name;
        out += data;
    }
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    std::vector<std::size_t> order = spec.directoryOrder;
    if (order.empty()) {
        for (std::size_t i = 0; i < spec.entries.size(); ++i) order.push_back(i);
    }
    for (const std::size_t i : order) {
        const EntrySpec& entry = spec.entries[i];
        put32(out, 0x02014b50);
        put16(out, entry.madeBy);
        put16(out, 20);
        put16(out, entry.flags);
        put16(out, entry.method);
        put32(out, 0);
        put32(out, entry.crc.value_or(qo::crc32(entry.data)));
        put32(out, entry.compressedSize.value_or(compressedSizes[i]));
        put32(out, entry.uncompressedSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, 0);  // extra
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, entry.externalAttributes);
        // All offsets are known by now, so two central records can share one local header; the
        // name and sizes still come from this entry.
        put32(out, localOffsets[entry.localHeaderOf.value_or(i)]);
        out += entry.name;
    }
    // Measured before the locator is added, so those 20 bytes do not count as part of the
    // directory.
    const auto directorySize = static_cast<std::uint32_t>(out.size() - directoryOffset);
    // Writes just the locator, with a zero offset and a disk total of 1; no ZIP64 end record
    // accompanies it.
    if (spec.zip64Locator) {
        put32(out, 0x07064b50);
        put32(out, 0);
        put32(out, 0);
        put32(out, 0);
        put32(out, 1);
    }
    const auto count = static_cast<std::uint16_t>(order.size());
    put32(out, 0x06054b50);
    put16(out, spec.disk);
    put16(out, spec.disk);
    put16(out, spec.entryCount.value_or(count));
    put16(out, spec.entryCount.value_or(count));
    put32(out, spec.directorySize.value_or(directorySize));
    put32(out, spec.directoryOffset.value_or(directoryOffset));
    put16(out, static_cast<std::uint32_t>(spec.comment.size()));
    out += spec.comment;
    return out;
}

}  // namespace qo::ziputils::testing
