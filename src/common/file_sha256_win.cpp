/*
 * Computes a file's SHA-256 by feeding it piece by piece, in order, to a CryptoAPI hash, then
 * spells the digest in hexadecimal. One buffer of at most 1 MiB serves the whole file, whatever
 * its size.
 */
#include "common/file_sha256.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/file_byte_source_win.h"
#include "common/windows_error.h"
#include "common/win_handles.h"

namespace qo {
namespace {

constexpr std::size_t kChunkBytes = 1 << 20;
constexpr std::size_t kSha256Bytes = 32;

}  // namespace

Result<std::string> fileSha256Hex(std::string_view path) {
    QO_ASSIGN_OR_RETURN(const FileByteSource file, FileByteSource::open(path));
    UniqueCryptProvider provider;
    // CRYPT_VERIFYCONTEXT asks for no stored key container, as hashing needs no keys.
    if (!CryptAcquireContextW(provider.put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        return Error::wrap("Could not open the SHA-256 provider", lastSystemError());
    }
    // Declared after the provider so that it is destructed first: a hash must go before its
    // provider is released.
    UniqueCryptHash hash;
    if (!CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, hash.put())) {
        return Error::wrap("Could not start a SHA-256", lastSystemError());
    }
    // An empty file gives an empty buffer and skips the loop, leaving the digest of no bytes.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kChunkBytes)));
    for (std::uint64_t offset = 0; offset < file.size();) {
        // A file of 2,500,000 bytes is read as 1,048,576 twice, then 402,848.
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(file.size() - offset, chunk.size()));
        QO_TRY(file.readAt(offset, std::span(chunk.data(), length)));
        if (!CryptHashData(hash.get(), chunk.data(), static_cast<DWORD>(length), 0)) {
            return Error::wrap("Could not hash the file", lastSystemError());
        }
        offset += length;
    }
    std::array<BYTE, kSha256Bytes> digest{};
    DWORD digestBytes = digest.size();
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &digestBytes, 0) || digestBytes != digest.size()) {
        return Error::wrap("Could not finish a SHA-256", lastSystemError());
    }
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string hex;
    for (const BYTE byte : digest) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

}  // namespace qo
