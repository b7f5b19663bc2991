/*
 * Checks how a certificate table entry is read from a file at a given offset: an 8-byte header
 * whose length field counts itself, then the content. The in-memory file records its reads, so the
 * refusal cases can check both the error message and how far reading got. Accepted entries cover
 * content followed by other bytes, content that ends the file, and no content.
 */
#include "pe/certificate_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/result_matchers.h"
#include "unit/pe/memory_bytes.h"
#include "unit/pe/pe_image_builder.h"

namespace qo::pe {
namespace {

using ::qo::testing::HasMessage;
using ::qo::testing::IsOk;
using ::testing::ElementsAre;
using testing::MemoryBytes;
using testing::putU16;
using testing::putU32;
using testing::Read;

constexpr std::uint32_t kAt = 16;

// `lead` bytes of 0xEE, the entry header, then `tail` (content and whatever follows).
std::vector<std::uint8_t> fileWithEntry(std::uint32_t length, std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> file(kAt, 0xEE);
    putU32(file, kAt, length);
    putU16(file, kAt + 4, 0x0200);
    putU16(file, kAt + 6, 0x0002);
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

TEST(CertificateEntry, ReadsTheHeaderAndExactlyItsContent) {
    // Length 11 covers the header and three bytes; the five zeros behind them must not show up in
    // the content.
    const MemoryBytes file(fileWithEntry(8 + 3, {0x30, 0x01, 0x05, 0, 0, 0, 0, 0}));
    const Result<CertificateEntry> entry = resolveCertDER(file, kAt);
    ASSERT_THAT(entry, IsOk());
    EXPECT_EQ(entry->length, 11u);
    EXPECT_EQ(entry->revision, 0x0200);
    EXPECT_EQ(entry->certificateType, 0x0002);
    EXPECT_THAT(entry->content, ElementsAre(0x30, 0x01, 0x05));
}

TEST(CertificateEntry, ContentMayEndTheFile) {
    // The entry ends at 16 + 10 = 26, exactly the file size, so the end bound is inclusive.
    const MemoryBytes file(fileWithEntry(8 + 2, {0xAB, 0xCD}));
    const Result<CertificateEntry> entry = resolveCertDER(file, kAt);
    ASSERT_THAT(entry, IsOk());
    EXPECT_THAT(entry->content, ElementsAre(0xAB, 0xCD));
}

TEST(CertificateEntry, HeaderAloneHasNoContent) {
    const MemoryBytes file(fileWithEntry(8, {}));
    const Result<CertificateEntry> entry = resolveCertDER(file, kAt);
    ASSERT_THAT(entry, IsOk());
    EXPECT_TRUE(entry->content.empty());
}

struct Refused {
    std::string name;
    std::vector<std::uint8_t> file;
    std::uint32_t offset;
    std::string message;
    std::vector<Read> reads;  // what may be read before the refusal
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refused.
// It prints the case name in place of the raw fields.
void PrintTo(const Refused& testCase, std::ostream* out) { *out << testCase.name; }

class RefusedEntry : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedEntry, IsRefusedBeforeAnyBufferIsMade) {
    const MemoryBytes file(GetParam().file);
    EXPECT_THAT(resolveCertDER(file, GetParam().offset), HasMessage(GetParam().message));
    // An empty list means that not even the header was read. {16, 8} means that the header was
    // read but the content was refused on its declared length alone.
    EXPECT_EQ(file.reads(), GetParam().reads);
}

// Offsets 20, 24 and 25 surround the end of a 24-byte file. The largest values test for
// wraparound: in 32 bits, 0xFFFFFFFF + 8 becomes 7 and 16 + 0xFFFFFFFF becomes 15, both of which
// would seem to fit. Length 12 needs 28 bytes where the file has 27.
INSTANTIATE_TEST_SUITE_P(
    CertificateEntry, RefusedEntry,
    ::testing::Values(
        Refused{"OffsetPastTheEnd", fileWithEntry(8, {}), 25,
                "the file of 24 bytes ends before the certificate table entry header (8 bytes at offset 25)", {}},
        Refused{"OffsetAtTheEnd", fileWithEntry(8, {}), 24,
                "the file of 24 bytes ends before the certificate table entry header (8 bytes at offset 24)", {}},
        Refused{"HighestOffset", fileWithEntry(8, {}), 0xFFFFFFFF,
                "the file of 24 bytes ends before the certificate table entry header (8 bytes at offset 4294967295)", {}},
        Refused{"HeaderCutByTheEnd", fileWithEntry(8, {}), 20,
                "the file of 24 bytes ends before the certificate table entry header (8 bytes at offset 20)", {}},
        Refused{"LengthZero", fileWithEntry(0, {1, 2, 3}), kAt,
                "the certificate table entry's length 0 is shorter than its 8-byte header", {{kAt, 8}}},
        Refused{"LengthBelowTheHeader", fileWithEntry(7, {1, 2, 3}), kAt,
                "the certificate table entry's length 7 is shorter than its 8-byte header", {{kAt, 8}}},
        Refused{"ContentOneBytePastTheEnd", fileWithEntry(8 + 4, {1, 2, 3}), kAt,
                "the file of 27 bytes ends before the certificate content (4 bytes at offset 24)", {{kAt, 8}}},
        Refused{"HugeLength", fileWithEntry(0xFFFFFFFF, {1, 2, 3}), kAt,
                "the file of 27 bytes ends before the certificate content (4294967287 bytes at offset 24)", {{kAt, 8}}}),
    [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace qo::pe
