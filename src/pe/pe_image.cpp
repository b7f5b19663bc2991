/*
 * Walks from the DOS header to the certificate table's directory entry, each step using what the
 * one before it read. The DOS header gives the PE signature's offset, the COFF header behind the
 * signature gives the optional header's size, and the optional header's magic tells where its
 * directory count lies. A failed step ends the walk with an error, while an image without an
 * optional header or a certificate table is still a success.
 */
#include "pe/pe_image.h"

#include <cstdio>
#include <string>

#include "common/little_endian.h"

namespace qo::pe {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
// The last 4 bytes of the 64-byte DOS header: 0x3C + 4 = 64.
constexpr std::size_t kPeHeaderOffsetField = 0x3C;
constexpr std::uint64_t kPeSignatureSize = 4;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::size_t kOptionalHeaderSizeField = 16;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
// Where NumberOfRvaAndSizes lies in each kind of optional header; the data
// directories follow it.
constexpr std::size_t kPe32DirectoryCountField = 92;
constexpr std::size_t kPe32PlusDirectoryCountField = 108;
constexpr std::uint64_t kDataDirectorySize = 8;
constexpr std::uint32_t kCertificateTableDirectory = 4;

std::string hex16(std::uint16_t value) {
    // Room for "0x", four digits and the terminator, 7 characters in all.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

Result<std::size_t> directoryCountField(std::uint16_t magic) {
    switch (magic) {
        case kPe32Magic: return kPe32DirectoryCountField;
        case kPe32PlusMagic: return kPe32PlusDirectoryCountField;
        default: return Error("the optional header has the unknown magic " + hex16(magic));
    }
}

}  // namespace

Result<PeImage> readPeImage(const ByteSource& file) {
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> dos, readRange(file, 0, kDosHeaderSize, "DOS header"));
    if (dos[0] != 'M' || dos[1] != 'Z') return Error("the file has no DOS header signature");
    // Taken as signed, so 0xFFFFFFF0 becomes -16 and is refused instead of being used as an offset
    // near 4 GiB.
    const auto peOffset = static_cast<std::int32_t>(readU32(dos, kPeHeaderOffsetField));
    if (peOffset < 0) return Error("the PE header offset " + std::to_string(peOffset) + " is negative");

    const auto signatureOffset = static_cast<std::uint64_t>(peOffset);
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> signature,
                        readRange(file, signatureOffset, kPeSignatureSize, "PE signature"));
    if (signature != std::vector<std::uint8_t>{'P', 'E', 0, 0}) return Error("the file has no PE signature");

    const std::uint64_t coffOffset = signatureOffset + kPeSignatureSize;
    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> coff, readRange(file, coffOffset, kCoffHeaderSize, "COFF file header"));
    const std::uint16_t optionalHeaderSize = readU16(coff, kOptionalHeaderSizeField);
    // Not an error here: the caller sees hasOptionalHeader false and decides.
    if (optionalHeaderSize == 0) return PeImage{};

    QO_ASSIGN_OR_RETURN(const std::vector<std::uint8_t> optional,
                        readRange(file, coffOffset + kCoffHeaderSize, optionalHeaderSize, "optional header"));
    if (optional.size() < 2) return Error("the optional header of 1 byte has no magic");
    const std::uint16_t magic = readU16(optional, 0);
    QO_ASSIGN_OR_RETURN(const std::size_t countField, directoryCountField(magic));
    // The count takes 4 bytes, so the directories start at 96 in PE32 and at 112 in PE32+.
    const std::size_t directoriesStart = countField + 4;
    if (optional.size() < directoriesStart) {
        return Error("the optional header of " + std::to_string(optional.size()) + " bytes is too short for its magic " +
                     hex16(magic));
    }
    const std::uint32_t directoryCount = readU32(optional, countField);
    // Dividing the room left avoids multiplying a count taken from the file. A 224-byte PE32
    // header leaves 224 - 96 = 128 bytes, enough for 16 directories, so a count of 17 is refused.
    if (directoryCount > (optional.size() - directoriesStart) / kDataDirectorySize) {
        return Error("the optional header of " + std::to_string(optional.size()) + " bytes cannot hold " +
                     std::to_string(directoryCount) + " data directories");
    }
    PeImage image{.hasOptionalHeader = true};
    // Index 4 exists from a count of five on. The offset is the entry's first field, read at 96 +
    // 32 = 128 in PE32 and at 112 + 32 = 144 in PE32+.
    if (directoryCount > kCertificateTableDirectory) {
        image.certificateTableOffset =
            readU32(optional, directoriesStart + kCertificateTableDirectory * kDataDirectorySize);
    }
    return image;
}

}  // namespace qo::pe
