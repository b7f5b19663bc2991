// Small PE images made in the test, with every header field that the reader
// looks at under the test's control.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qo::pe::testing {

inline constexpr std::uint16_t kPe32 = 0x10B;
inline constexpr std::uint16_t kPe32Plus = 0x20B;

struct PeLayout {
    std::uint32_t peOffset = 0x80;  // e_lfanew
    std::uint16_t magic = kPe32Plus;
    std::uint32_t directoryCount = 16;  // NumberOfRvaAndSizes, and the directories written
    // SizeOfOptionalHeader; by default the fixed part and the directories.
    std::optional<std::uint16_t> optionalHeaderSize = std::nullopt;
    std::uint32_t certificateTableOffset = 0;
    std::uint32_t certificateTableSize = 0;
};

inline void putU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    putU16(bytes, at, static_cast<std::uint16_t>(value));
    putU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// The headers alone: DOS header, PE signature, COFF header, optional header.
inline std::vector<std::uint8_t> buildPeImage(const PeLayout& layout) {
    std::vector<std::uint8_t> image(64);
    image[0] = 'M';
    image[1] = 'Z';
    putU32(image, 0x3C, layout.peOffset);
    const std::size_t pe = layout.peOffset;
    image.resize(pe);
    image.insert(image.end(), {'P', 'E', 0, 0});
    const std::size_t coff = pe + 4;
    putU16(image, coff, layout.magic == kPe32 ? 0x14C : 0x8664);
    putU32(image, coff + 16, 0);  // grows the COFF header to its 20 bytes

    const std::size_t countField = layout.magic == kPe32 ? 92 : 108;
    const std::size_t fullSize = countField + 4 + std::size_t{8} * layout.directoryCount;
    const std::size_t optionalSize = layout.optionalHeaderSize.value_or(static_cast<std::uint16_t>(fullSize));
    putU16(image, coff + 16, static_cast<std::uint16_t>(optionalSize));
    const std::size_t optional = coff + 20;
    std::vector<std::uint8_t> header;
    putU16(header, 0, layout.magic);
    putU32(header, countField, layout.directoryCount);
    header.resize(fullSize);
    if (layout.directoryCount > 4) {
        putU32(header, countField + 4 + 32, layout.certificateTableOffset);
        putU32(header, countField + 4 + 36, layout.certificateTableSize);
    }
    header.resize(optionalSize);
    image.resize(optional);
    image.insert(image.end(), header.begin(), header.end());
    return image;
}

}  // namespace qo::pe::testing
