/*
 * Hashes fixed inputs and compares the digests, written as lower-case hex, with known values. Each
 * row of the table becomes a test of its own, named after its first field. The inputs are chosen
 * by length, because SHA-256 works on 64-byte blocks and its padding is where lengths matter.
 */
#include "common/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

// Writes the high half of each byte before the low one, so 0xba becomes "ba". The loop variable is
// unsigned because a negative char would give a negative index after the shift.
std::string hex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// The first `count` of the bytes 0, 1, 2, ...: lengths around the 56 bytes
// where the padding spills into a block of its own.
std::string countingBytes(std::size_t count) {
    // The bytes differ from one another at these lengths, so a byte swapped, dropped or read from
    // the wrong offset changes the digest, which a run of one letter could hide.
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(i);
    return bytes;
}

struct Sha256Case {
    const char* name;
    std::string data;
    const char* digest;
};

class Sha256Test : public ::testing::TestWithParam<Sha256Case> {};

TEST_P(Sha256Test, MatchesTheKnownDigest) { EXPECT_EQ(hex(sha256(GetParam().data)), GetParam().digest); }

// Padding takes one marker byte and eight length bytes: 55 + 9 = 64 fills one block exactly, while
// 56 needs a second. 119 + 9 = 128 does the same for two blocks, and 63, 64 and 65 lie around the
// block edge itself. A million letters make 15625 full blocks with the padding in one more. The
// row names become part of the test names, so they must be unique and hold just letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    KnownVectors, Sha256Test,
    ::testing::Values(
        Sha256Case{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        Sha256Case{"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        Sha256Case{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        Sha256Case{"Bytes55", countingBytes(55), "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        Sha256Case{"Bytes56", countingBytes(56), "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        Sha256Case{"Bytes63", countingBytes(63), "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        Sha256Case{"Bytes64", countingBytes(64), "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        Sha256Case{"Bytes65", countingBytes(65), "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        Sha256Case{"Bytes119", countingBytes(119),
                   "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6"},
        Sha256Case{"MillionLetters", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo
