/*
 * Checks crc32 against known checksums twice for each table row: over the whole string at once,
 * and one byte at a time with the previous result passed back in.
 */
#include "common/crc32.h"

#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

struct CrcCase {
    const char* name;
    std::string data;
    std::uint32_t crc;
};

class Crc32Test : public ::testing::TestWithParam<CrcCase> {};

TEST_P(Crc32Test, MatchesTheKnownValueWholeAndPieceByPiece) {
    const CrcCase& c = GetParam();
    std::uint32_t running = 0;
    // The second argument carries the checksum so far, starting from 0. The "Empty" row never
    // enters this loop, so its result stays 0.
    for (const char byte : c.data) running = crc32(std::string_view(&byte, 1), running);

    EXPECT_EQ(crc32(c.data), c.crc);
    EXPECT_EQ(running, c.crc);
}

INSTANTIATE_TEST_SUITE_P(
    KnownVectors, Crc32Test,
    ::testing::Values(CrcCase{"Empty", "", 0x00000000u}, CrcCase{"OneLetter", "a", 0xE8B7BE43u},
                      CrcCase{"CheckString", "123456789", 0xCBF43926u},
                      CrcCase{"Sentence", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
                      CrcCase{"ZeroBytes", std::string(32, '\0'), 0x190A55ADu}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo
