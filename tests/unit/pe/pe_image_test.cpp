/*
 * Drives readPeImage over images held in memory and checks both what it accepts and how it
 * refuses. buildPeImage turns a PeLayout into bytes, MemoryBytes serves them and records the
 * reads, and the result is compared with the values in a table row. One table lists accepted
 * layouts with the certificate table offset expected from them; the other lists broken images with
 * the exact message. The default layout underlies the numbers: PE signature at 128, COFF header at
 * 132, optional header of 240 bytes at 152, 392 bytes in total. A changed default in PeLayout
 * therefore shifts the sizes and offsets written out in the messages.
 */
#include "pe/pe_image.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "support/result_matchers.h"
#include "unit/pe/memory_bytes.h"
#include "unit/pe/pe_image_builder.h"

namespace qo::pe {
namespace {

using ::qo::testing::HasMessage;
using ::qo::testing::IsOk;
using testing::buildPeImage;
using testing::kPe32;
using testing::kPe32Plus;
using testing::MemoryBytes;
using testing::PeLayout;
using testing::putU32;

// The layout goes to the builder, and the last two fields are what the reader must report for it.
// They are written separately because they can differ: a certificate offset set in the layout is
// expected back as 0 when the headers have no room for that directory.
struct Accepted {
    std::string name;
    PeLayout layout;
    bool hasOptionalHeader;
    std::uint32_t certificateTableOffset;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. A failure then shows the case's name instead of a dump of the object's bytes.
void PrintTo(const Accepted& testCase, std::ostream* out) { *out << testCase.name; }

class AcceptedImage : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedImage, GivesItsCertificateTableOffset) {
    const MemoryBytes file(buildPeImage(GetParam().layout));
    const Result<PeImage> image = readPeImage(file);
    // An assertion rather than an expectation, since the lines below dereference the result.
    ASSERT_THAT(image, IsOk());
    EXPECT_EQ(image->hasOptionalHeader, GetParam().hasOptionalHeader);
    EXPECT_EQ(image->certificateTableOffset, GetParam().certificateTableOffset);
}

// The certificate table is the fifth directory, index 4. A count of 5 is thus the smallest that
// gives an offset, while a count of 4 gives 0. HighOffset keeps an offset above the signed 32-bit
// range, which must come back unsigned. With an optional header size of 0 the builder cuts away
// the whole header, including the 0x600 written into it, so 0 is expected. With 5 directories the
// PE32+ header needs 112 + 5 * 8 = 152 bytes; the case with 240 leaves 88 bytes of zeros behind
// them.
INSTANTIATE_TEST_SUITE_P(
    PeImage, AcceptedImage,
    ::testing::Values(
        Accepted{"Pe32Plus", {.magic = kPe32Plus, .certificateTableOffset = 0x1234, .certificateTableSize = 99}, true, 0x1234},
        Accepted{"Pe32", {.magic = kPe32, .certificateTableOffset = 0x4321, .certificateTableSize = 99}, true, 0x4321},
        Accepted{"Unsigned", {.magic = kPe32Plus}, true, 0},
        Accepted{"HighOffset", {.certificateTableOffset = 0xFFFFFFF0}, true, 0xFFFFFFF0},
        Accepted{"FiveDirectories", {.directoryCount = 5, .certificateTableOffset = 0x200}, true, 0x200},
        Accepted{"FourDirectoriesHaveNoCertificateTable", {.directoryCount = 4}, true, 0},
        Accepted{"NoDirectories", {.magic = kPe32, .directoryCount = 0}, true, 0},
        Accepted{"OptionalHeaderLongerThanItsDirectories",
                 {.directoryCount = 5, .optionalHeaderSize = 240, .certificateTableOffset = 0x300}, true, 0x300},
        Accepted{"PeHeaderRightAfterTheDosHeader", {.peOffset = 64, .certificateTableOffset = 0x500}, true, 0x500},
        Accepted{"NoOptionalHeader", {.optionalHeaderSize = 0, .certificateTableOffset = 0x600}, false, 0}),
    [](const auto& testCase) { return testCase.param.name; });

// The image is made by a function, so it is built when the test runs and not when the table is set
// up.
struct Refused {
    std::string name;
    std::function<std::vector<std::uint8_t>()> make;
    std::string message;
};

void PrintTo(const Refused& testCase, std::ostream* out) { *out << testCase.name; }

// Keeps the first `size` bytes. The size must lie below the built length, because resize would
// otherwise append zeros instead of cutting.
std::vector<std::uint8_t> truncated(const PeLayout& layout, std::size_t size) {
    std::vector<std::uint8_t> image = buildPeImage(layout);
    image.resize(size);
    return image;
}

// Changes only the field at 0x3C. The headers stay at 0x80, so the image remains 392 bytes long
// whatever offset it claims.
std::vector<std::uint8_t> withPeOffset(std::uint32_t offset) {
    std::vector<std::uint8_t> image = buildPeImage({});
    putU32(image, 0x3C, offset);
    return image;
}

// `at` must lie inside the default image of 392 bytes, as the index is not checked.
std::vector<std::uint8_t> withByte(std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> image = buildPeImage({});
    image[at] = value;
    return image;
}

// The COFF header lies at 0x84 in the default layout, the optional header at 0x98.
std::vector<std::uint8_t> withDirectoryCount(std::uint32_t count) {
    // The header keeps its room for 16 directories, 112 + 16 * 8 = 240 bytes, while the count
    // field at 108 claims another number.
    std::vector<std::uint8_t> image = buildPeImage({.directoryCount = 16});
    putU32(image, 0x98 + 108, count);
    return image;
}

class RefusedImage : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedImage, SaysWhatIsWrong) {
    const MemoryBytes file(GetParam().make());
    EXPECT_THAT(readPeImage(file), HasMessage(GetParam().message));
}

// The truncated cases stop just short of the part they name: 151 bytes hold 19 of the COFF
// header's 20, and 391 lack the last byte of the optional header. The PE offset is judged as a
// signed number, so 0xFFFFFFF0 is reported as -16, while 0x7FFFFFFF is positive and fails on the
// file size. Seventeen directories need 248 bytes, 8 more than there are. For the count
// 0xFFFFFFFF, a size computed in 32 bits would wrap to 104 and seem to fit into 240, so the
// arithmetic must be wider.
INSTANTIATE_TEST_SUITE_P(
    PeImage, RefusedImage,
    ::testing::Values(
        Refused{"Empty", [] { return std::vector<std::uint8_t>{}; },
                "the file of 0 bytes ends before the DOS header (64 bytes at offset 0)"},
        Refused{"Text", [] { return std::vector<std::uint8_t>(100, 'a'); }, "the file has no DOS header signature"},
        Refused{"TruncatedInDosHeader", [] { return truncated({}, 63); },
                "the file of 63 bytes ends before the DOS header (64 bytes at offset 0)"},
        Refused{"TruncatedBeforePeSignature", [] { return truncated({}, 0x80); },
                "the file of 128 bytes ends before the PE signature (4 bytes at offset 128)"},
        Refused{"TruncatedInPeSignature", [] { return truncated({}, 0x83); },
                "the file of 131 bytes ends before the PE signature (4 bytes at offset 128)"},
        Refused{"TruncatedInCoffHeader", [] { return truncated({}, 0x84 + 19); },
                "the file of 151 bytes ends before the COFF file header (20 bytes at offset 132)"},
        Refused{"TruncatedInOptionalHeader", [] { return truncated({}, 0x98 + 239); },
                "the file of 391 bytes ends before the optional header (240 bytes at offset 152)"},
        Refused{"PeOffsetPastTheEnd", [] { return withPeOffset(0x7FFFFFFF); },
                "the file of 392 bytes ends before the PE signature (4 bytes at offset 2147483647)"},
        Refused{"PeOffsetNegative", [] { return withPeOffset(0xFFFFFFF0); }, "the PE header offset -16 is negative"},
        Refused{"WrongPeSignature", [] { return withByte(0x83, 1); }, "the file has no PE signature"},
        Refused{"NoMz", [] { return withByte(1, 'X'); }, "the file has no DOS header signature"},
        Refused{"UnknownMagic", [] { return buildPeImage({.magic = 0x107}); },
                "the optional header has the unknown magic 0x0107"},
        Refused{"Pe32HeaderOfItsMagicAlone", [] { return buildPeImage({.magic = 0x10B, .optionalHeaderSize = 2}); },
                "the optional header of 2 bytes is too short for its magic 0x010b"},
        Refused{"OptionalHeaderOfOneByte", [] { return buildPeImage({.optionalHeaderSize = 1}); },
                "the optional header of 1 byte has no magic"},
        Refused{"Pe32PlusHeaderCutBeforeItsDirectoryCount", [] { return buildPeImage({.optionalHeaderSize = 111}); },
                "the optional header of 111 bytes is too short for its magic 0x020b"},
        Refused{"MoreDirectoriesThanTheHeaderHolds", [] { return buildPeImage({.optionalHeaderSize = 112 + 8 * 4}); },
                "the optional header of 144 bytes cannot hold 16 data directories"},
        Refused{"HugeDirectoryCount", [] { return withDirectoryCount(0xFFFFFFFF); },
                "the optional header of 240 bytes cannot hold 4294967295 data directories"},
        Refused{"OneDirectoryTooMany", [] { return withDirectoryCount(17); },
                "the optional header of 240 bytes cannot hold 17 data directories"}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(PeImage, ReadsNothingPastWhatItChecked) {
    const MemoryBytes file(withPeOffset(0x7FFFFFFF));
    ASSERT_THAT(readPeImage(file), ::testing::Not(IsOk()));
    // MemoryBytes records a read before it tries it, so a failed attempt at offset 2147483647
    // would show up here as a second entry. The DOS header alone may be read.
    EXPECT_THAT(file.reads(), ::testing::ElementsAre(testing::Read{0, 64}));
}

}  // namespace
}  // namespace qo::pe
