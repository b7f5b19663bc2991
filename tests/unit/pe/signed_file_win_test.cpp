// Signed-file verification over executables that signed_files.py signed for
// this run, with Windows' own trust decision, and over crafted signatures
// with that decision stood in for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/windows_error.h"
#include "config/build_settings.h"
#include "pe/errors.h"
#include "pe/pe.h"
#include "pe/verify_signed_file_win.h"
#include "pe/win_verify_win.h"
#include "support/result_matchers.h"
#include "unit/pe/pe_image_builder.h"

namespace qo::pe {
namespace {

using ::qo::testing::HasKind;
using ::qo::testing::HasMessage;
using ::qo::testing::HoldsSystemError;
using ::qo::testing::IsOk;
using ::testing::StartsWith;
using testing::putU16;
using testing::putU32;

using Bytes = std::vector<std::uint8_t>;

// The directory of signed_files.py, as Wine's drive Z: shows it.
std::string filePath(const std::string& name) {
    // Without the variable the returned text serves as the path, so a failure message that quotes
    // the path also tells the reason.
    const char* directory = std::getenv("QO_SIGNED_FILES");
    if (directory == nullptr) return "QO_SIGNED_FILES is not set";
    std::string path = std::string("Z:") + directory + "/" + name;
    // Runs over the joined string, so slashes from the directory are turned as well: "/tmp/s" and
    // "a.exe" give "Z:\tmp\s\a.exe".
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A file that cannot be opened gives an empty vector, not an error. Binary mode keeps line-end
// bytes as they are, and the stream buffer iterator does not skip whitespace.
Bytes readFile(const std::string& name) {
    std::ifstream in(filePath(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file of the same name, so a shorter image leaves no tail of a longer one. The stream
// is closed when the function returns, which puts the bytes in the file before the caller passes
// the path on.
std::string writeFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(filePath(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return filePath(name);
}

std::uint32_t u32At(const Bytes& bytes, std::size_t at) {
    // Little-endian; the caller must make sure that four bytes exist at `at`. The top byte is
    // widened to unsigned first, because a byte is promoted to int and a value from 0x80 up would
    // be shifted into the sign bit.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The certificate table directory entry of the PE32+ sample.
std::size_t certificateDirectoryAt(const Bytes& image) {
    // Skips the 4-byte PE signature and the 20-byte COFF header.
    const std::size_t optionalHeader = u32At(image, 0x3C) + 4 + 20;
    // In a PE32+ header 112 bytes precede the directories, and four entries of 8 bytes precede
    // this one. With the PE header at 128 that gives 152 + 112 + 32 = 296. A PE32 image has a
    // shorter fixed part, so this must not be used on the pe32 samples.
    return optionalHeader + 112 + 4 * 8;
}

// The same text is expected for a wrong organization, for two signers and for a signer whose
// certificate is absent, so a test that matches it cannot tell these apart.
std::string signerMessage() { return "Error in finding PE file certificate signer: " + std::string(config::ExpectedPublisher); }

struct Case {
    std::string file;
    bool passes;
};

class SignedByWindows : public ::testing::TestWithParam<Case> {};

TEST_P(SignedByWindows, PassesOnlyForTheExpectedPublisher) {
    const Outcome verified = VerifySignedFile(filePath(GetParam().file));
    if (GetParam().passes) {
        EXPECT_THAT(verified, IsOk());
    } else {
        // The message must be the one about the publisher, not the one for a failed Windows
        // verification, and its kind is the general PeError.
        EXPECT_THAT(verified, HasMessage(signerMessage()));
        EXPECT_THAT(verified, HasKind<PeError>());
    }
}

// The failing files after other.exe are near misses, as their names tell: the comparison has to be
// exact in letter case and spaces. Both a PE32 image and one with several in its name have to
// pass.
INSTANTIATE_TEST_SUITE_P(
    VerifySignedFile, SignedByWindows,
    ::testing::Values(Case{"publisher.exe", true}, Case{"pe32-publisher.exe", true}, Case{"several.exe", true},
                      Case{"other.exe", false}, Case{"common-name-only.exe", false}, Case{"letter-case.exe", false},
                      Case{"trailing-space.exe", false}),
    [](const auto& testCase) {
        // GoogleTest allows only letters, digits and underscores in a test name, so the extension
        // and the hyphens go: "pe32-publisher.exe" becomes "pe32publisher".
        std::string name = testCase.param.file.substr(0, testCase.param.file.find('.'));
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        return name;
    });

TEST(VerifySignedFile, UnsignedImagesHaveNoCertificate) {
    for (const std::string name : {"unsigned.exe", "pe32-unsigned.exe"}) {
        const Outcome verified = VerifySignedFile(filePath(name));
        EXPECT_THAT(verified, HasMessage("File " + filePath(name) + " does not contain any certificate"));
        // Has to hold before the next line follows the pointer that as() returns. Callers can take
        // the path from the error itself and need not parse the message.
        ASSERT_THAT(verified, HasKind<MissingCertError>());
        EXPECT_EQ(verified.error().as<MissingCertError>()->path, filePath(name));
    }
}

TEST(VerifySignedFile, FileChangedAfterSigningIsNotTrusted) {
    // The expected text nests three layers: the step that failed, the file that winVerify names,
    // and the system's words for the code. The status is a signed number and is cast to the DWORD
    // that systemError is given.
    EXPECT_THAT(VerifySignedFile(filePath("tampered.exe")),
                HasMessage("PE file certificate could not be verified: " + filePath("tampered.exe") +
                           " did not verify: " + systemError(static_cast<DWORD>(TRUST_E_BAD_DIGEST)).message()));
}

TEST(VerifySignedFile, WindowsFindsNoSignatureInAnUnsignedImage) {
    // Calls winVerify directly, without the certificate lookup that would end VerifySignedFile
    // earlier for an unsigned file.
    EXPECT_THAT(winVerify(filePath("unsigned.exe")), HoldsSystemError(static_cast<DWORD>(TRUST_E_NOSIGNATURE)));
    EXPECT_THAT(winVerify(filePath("publisher.exe")), IsOk());
}

TEST(VerifySignedFile, MissingFile) {
    EXPECT_THAT(VerifySignedFile(filePath("no-such-file.exe")),
                HasMessage("Error during opening file: " + systemError(ERROR_FILE_NOT_FOUND).message()));
}

TEST(VerifySignedFile, PathWithANulIsNotCutShort) {
    // Cut at the NUL, the path would name publisher.exe, which passes verification, so the mistake
    // would look like success. The NUL is added as a one-character string because a literal
    // starting with it would append nothing.
    EXPECT_THAT(VerifySignedFile(filePath("publisher.exe") + std::string(1, '\0') + ".txt"),
                HasMessage("Error during opening file: the path contains a NUL character"));
}

TEST(VerifySignedFile, TextFileIsNoImage) {
    EXPECT_THAT(VerifySignedFile(filePath("not-a-pe.txt")),
                HasMessage("Error during preparing file for verification: the file has no DOS header signature"));
}

TEST(VerifySignedFile, ImageWithoutOptionalHeader) {
    Bytes image = readFile("publisher.exe");
    // Zeroes the optional header's size, 16 bytes into the COFF header. The header's bytes stay in
    // the file, so the refusal rests on the size field alone.
    putU16(image, u32At(image, 0x3C) + 4 + 16, 0);
    EXPECT_THAT(VerifySignedFile(writeFile("no-optional-header.exe", image)), HasMessage("Unknown instruction set"));
}

// Tries the entry's length on both sides of its valid range: one below the 8-byte header and one
// beyond the end of the file.
TEST(VerifySignedFile, CertificateEntryLengthOutOfRange) {
    Bytes image = readFile("publisher.exe");
    const std::uint32_t entry = u32At(image, certificateDirectoryAt(image));
    // An offset of 0 means that there is no certificate, and the writes below would then land on
    // the DOS header.
    ASSERT_NE(entry, 0u);
    // One more than the bytes from the entry to the end. In a file of 1000 bytes with its entry at
    // 900 this is 101, so the content of 93 bytes at 908 would end at 1001.
    const std::uint64_t past = image.size() - entry + 1;

    putU32(image, entry, 7);
    EXPECT_THAT(VerifySignedFile(writeFile("length-7.exe", image)),
                HasMessage("Error in finding PE file certificate: the certificate table entry's length 7 is "
                           "shorter than its 8-byte header"));

    // Overwrites the 7 from above in the same image, so this length is the only damage.
    putU32(image, entry, static_cast<std::uint32_t>(past));
    EXPECT_THAT(VerifySignedFile(writeFile("length-past-the-end.exe", image)),
                HasMessage("Error in finding PE file certificate: the file of " + std::to_string(image.size()) +
                           " bytes ends before the certificate content (" + std::to_string(past - 8) +
                           " bytes at offset " + std::to_string(entry + 8) + ")"));
}

TEST(VerifySignedFile, CertificateTablePastTheEnd) {
    Bytes image = readFile("publisher.exe");
    // The table begins exactly where the file ends, so not even the entry's header can be read.
    putU32(image, certificateDirectoryAt(image), static_cast<std::uint32_t>(image.size()));
    EXPECT_THAT(VerifySignedFile(writeFile("table-past-the-end.exe", image)),
                HasMessage(StartsWith("Error in finding PE file certificate: the file of ")));
}

// The unsigned sample with `content` as its certificate table's only entry.
std::string imageSignedWith(const std::string& name, const Bytes& content) {
    Bytes image = readFile("unsigned.exe");
    // Pads the image to a multiple of 8, the alignment of certificate entries: 1001 bytes become
    // 1008, and 1008 stay as they are.
    image.resize((image.size() + 7) / 8 * 8);
    const auto entry = static_cast<std::uint32_t>(image.size());
    const auto length = static_cast<std::uint32_t>(8 + content.size());
    // The three writes grow the image by exactly the 8-byte entry header, so the content inserted
    // at the end follows it directly. Their order matters for that reason.
    putU32(image, entry, length);
    putU16(image, entry + 4, 0x0200);
    putU16(image, entry + 6, 0x0002);
    image.insert(image.end(), content.begin(), content.end());
    image.resize((image.size() + 7) / 8 * 8);
    putU32(image, certificateDirectoryAt(image), entry);
    // The directory's size includes the padding after the content, whereas the entry's own length
    // does not. Content of 3 bytes gives an entry length of 11 and a table size of 16.
    putU32(image, certificateDirectoryAt(image) + 4, static_cast<std::uint32_t>(image.size() - entry));
    return writeFile(name, image);
}

// Windows' trust decision stood in for: it answers `answer` and counts its calls.
struct FakeTrust {
    // An empty Outcome counts as success, so a FakeTrust accepts the file unless the test gives it
    // an error.
    Outcome answer = {};
    int calls = 0;
    TrustCheck check() {
        // The function refers to this object, which must outlive it and must not move while the
        // check is in use.
        return [this](std::string_view) {
            ++calls;
            return answer;
        };
    }
};

TEST(CraftedSignature, OneSignerWhoseCertificateNamesThePublisherPasses) {
    FakeTrust trust;
    EXPECT_THAT(verifySignedFile(imageSignedWith("crafted-publisher.exe", readFile("publisher-cms.der")),
                                 config::ExpectedPublisher, trust.check()),
                IsOk());
    // Passing needs both answers: the publisher must match and the trust check must have been
    // asked, once.
    EXPECT_EQ(trust.calls, 1);
}

// The fake accepts the file, so the failure comes from the signer decision alone.
TEST(CraftedSignature, TwoSignersFail) {
    FakeTrust trust;
    EXPECT_THAT(verifySignedFile(imageSignedWith("crafted-two-signers.exe", readFile("two-signers.der")),
                                 config::ExpectedPublisher, trust.check()),
                HasMessage(signerMessage()));
}

TEST(CraftedSignature, SignerCertificateMissingFromTheSetFails) {
    FakeTrust trust;
    EXPECT_THAT(verifySignedFile(imageSignedWith("crafted-signer-missing.exe", readFile("signer-missing.der")),
                                 config::ExpectedPublisher, trust.check()),
                HasMessage(signerMessage()));
}

TEST(CraftedSignature, WindowsRefusalEndsTheCheck) {
    // The signature is the one that passes above; only the trust answer differs. Its message must
    // come through unchanged behind the prefix.
    FakeTrust trust{.answer = Error("C:\\x.exe did not verify: no")};
    EXPECT_THAT(verifySignedFile(imageSignedWith("crafted-refused.exe", readFile("publisher-cms.der")),
                                 config::ExpectedPublisher, trust.check()),
                HasMessage("PE file certificate could not be verified: C:\\x.exe did not verify: no"));
}

TEST(CraftedSignature, ContentThatIsNoSignedDataIsNotSentToWindows) {
    FakeTrust trust;
    // A ContentInfo of type data (1.2.840.113549.1.7.1) holding "hi".
    const Bytes data = {0x30, 0x0F, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01,
                        0xA0, 0x02, 0x04, 0x00};
    // Bytes that are no valid structure, an entry with no content at all (length 8), and a
    // well-formed structure of the wrong type. All three must fail while parsing.
    for (const Bytes& content : {Bytes{0x01, 0x02, 0x03}, Bytes{}, data}) {
        EXPECT_THAT(verifySignedFile(imageSignedWith("crafted-garbage.exe", content), config::ExpectedPublisher,
                                     trust.check()),
                    HasMessage(StartsWith("Error in parsing PE file certificate: ")));
    }
    // The counter runs across all three contents, so one check after the loop covers them.
    EXPECT_EQ(trust.calls, 0);
}

}  // namespace
}  // namespace qo::pe
