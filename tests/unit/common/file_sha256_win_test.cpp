/*
 * Hashes files written into a scratch directory and compares the lowercase hex digest with a fixed
 * one, then checks that unreadable paths come back as errors.
 */
#include "common/file_sha256.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/result_matchers.h"
#include "support/scratch_dir.h"

namespace qo {
namespace {

using qo::testing::HoldsSystemError;
using qo::testing::HoldsValue;
using qo::testing::ScratchDir;
using qo::testing::utf8Path;
using qo::testing::writeFileBytes;

// A file longer than one read, whose last read is short.
std::string pastOneChunk() {
    std::string bytes((1 << 20) + 3, '\0');
    // The period 251 does not divide 1 << 20, so the second megabyte starts at value 149 instead
    // of 0. A piece hashed twice, skipped or out of order would change the digest.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

TEST(FileSha256, TheDigestOfTheWholeFileInLowercaseHex) {
    const ScratchDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"past one read", pastOneChunk(), "aca6f4d81a88030dc3e4b99988449ba2943885a56a5ebda5be275f64149677fe"},
    };
    for (const Case& c : cases) {
        writeFileBytes(dir / c.name, c.bytes);
        EXPECT_THAT(fileSha256Hex(utf8Path(dir / c.name)), HoldsValue(std::string(c.digest))) << c.name;
    }
}

TEST(FileSha256, AFileThatCannotBeReadIsAnError) {
    const ScratchDir dir;
    EXPECT_THAT(fileSha256Hex(utf8Path(dir / "missing.zip")), HoldsSystemError(ERROR_FILE_NOT_FOUND));
    // A directory exists but has no bytes to read as a file. The exact system code is left open
    // here.
    EXPECT_THAT(fileSha256Hex(utf8Path(dir.path())), ::testing::Not(qo::testing::IsOk()));
}

}  // namespace
}  // namespace qo
