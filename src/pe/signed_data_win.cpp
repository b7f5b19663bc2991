/*
 * Has crypt32 decode a PKCS#7 message and copies out who signed it and which certificates it
 * carries. decodeSignedData feeds in the whole message and checks its type before signersOf and
 * certificatesOf each ask for a count and fetch the items by index. The result holds copies, so it
 * stays valid after the message handle is closed. No signature is verified here: the facts are
 * only what the message claims.
 */
#include "pe/signed_data_win.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/grow_to_fit.h"
#include "common/wide.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo::pe {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

// Copies the bytes, because the blob points into memory that its holder soon releases.
std::vector<std::uint8_t> bytesOf(const CRYPT_DATA_BLOB& blob) {
    return std::vector<std::uint8_t>(blob.pbData, blob.pbData + blob.cbData);
}

// Fetches a parameter of unknown length, starting with 256 bytes. `size` goes in as the capacity
// and comes back as the bytes written or, with ERROR_MORE_DATA, the bytes needed, which is what
// growToFit is told.
Result<std::vector<BYTE>> messageParam(HCRYPTMSG message, DWORD type, DWORD index) {
    return growToFit<std::vector<BYTE>>(256, [&](std::vector<BYTE>& buffer) -> Result<Fill> {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (CryptMsgGetParam(message, type, index, buffer.data(), &size)) return Fill{true, size};
        if (GetLastError() == ERROR_MORE_DATA) return Fill{false, size};
        return lastSystemError();
    });
}

Result<DWORD> messageNumber(HCRYPTMSG message, DWORD type) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (!CryptMsgGetParam(message, type, 0, &value, &size)) return lastSystemError();
    return value;
}

Result<std::vector<IssuerAndSerial>> signersOf(HCRYPTMSG message) {
    QO_ASSIGN_OR_RETURN(const DWORD count, messageNumber(message, CMSG_SIGNER_COUNT_PARAM));
    std::vector<IssuerAndSerial> signers;
    for (DWORD i = 0; i < count; ++i) {
        QO_ASSIGN_OR_RETURN(const std::vector<BYTE> param, messageParam(message, CMSG_SIGNER_CERT_INFO_PARAM, i));
        // The structure and the bytes its blobs point to share this one buffer, so both blobs are
        // copied before `param` goes away at the end of the pass.
        const auto* info = reinterpret_cast<const CERT_INFO*>(param.data());
        signers.push_back({bytesOf(info->Issuer), bytesOf(info->SerialNumber)});
    }
    return signers;
}

// The two excluded types hold raw bytes, which textOf would misread as UTF-16.
bool isText(DWORD valueType) { return valueType != CERT_RDN_ENCODED_BLOB && valueType != CERT_RDN_OCTET_STRING; }

// crypt32 hands a decoded value out as NUL-terminated UTF-16, and Wine counts
// the terminator in cbData. A NUL anywhere else would let "Name\0more" pass
// as "Name", so such a value names no one.
std::optional<std::string> textOf(const CERT_RDN_VALUE_BLOB& value) {
    // cbData counts bytes: "Org" is 6 bytes and 3 characters, or 8 and 4 with the terminator,
    // which the next line removes.
    std::wstring_view text(reinterpret_cast<const wchar_t*>(value.pbData), value.cbData / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0') text.remove_suffix(1);
    if (text.find(L'\0') != std::wstring_view::npos) return std::nullopt;
    return fromWide(text);
}

// Gathers the Organization values in subject order. An RDN can hold several attributes, hence the
// inner loop. Values that are not text or that textOf rejects are skipped, but a name that does
// not decode is an error; a subject without an Organization gives an empty list.
Result<std::vector<std::string>> organizationsOf(const CERT_NAME_BLOB& subject) {
    UniqueLocalMemory<CERT_NAME_INFO> name;
    DWORD size = 0;
    // With the allocation flag crypt32 makes the block itself, names and strings together, so
    // `name` has to be held through the loops.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_UNICODE_NAME, subject.pbData, subject.cbData,
                             CRYPT_DECODE_ALLOC_FLAG, nullptr, name.put(), &size)) {
        return lastSystemError();
    }
    std::vector<std::string> organizations;
    for (DWORD r = 0; r < name.get()->cRDN; ++r) {
        const CERT_RDN& rdn = name.get()->rgRDN[r];
        for (DWORD a = 0; a < rdn.cRDNAttr; ++a) {
            const CERT_RDN_ATTR& attribute = rdn.rgRDNAttr[a];
            if (std::strcmp(attribute.pszObjId, szOID_ORGANIZATION_NAME) != 0 || !isText(attribute.dwValueType)) continue;
            if (std::optional<std::string> text = textOf(attribute.Value)) organizations.push_back(std::move(*text));
        }
    }
    return organizations;
}

Result<CertificateFacts> certificateOf(const std::vector<BYTE>& der) {
    const UniqueCertContext certificate(
        CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
    if (!certificate) return lastSystemError();
    // This structure belongs to the certificate context and is valid only while `certificate` is
    // held.
    const CERT_INFO& info = *certificate.get()->pCertInfo;
    QO_ASSIGN_OR_RETURN(std::vector<std::string> organizations, organizationsOf(info.Subject));
    return CertificateFacts{{bytesOf(info.Issuer), bytesOf(info.SerialNumber)}, std::move(organizations)};
}

Result<std::vector<CertificateFacts>> certificatesOf(HCRYPTMSG message) {
    QO_ASSIGN_OR_RETURN(const DWORD count, messageNumber(message, CMSG_CERT_COUNT_PARAM));
    std::vector<CertificateFacts> certificates;
    for (DWORD i = 0; i < count; ++i) {
        QO_ASSIGN_OR_RETURN(const std::vector<BYTE> der, messageParam(message, CMSG_CERT_PARAM, i));
        // One certificate that does not decode fails the whole message, even if it is not the
        // signer's. The number in the error counts from 0.
        QO_ASSIGN_OR_WRAP(auto certificate, certificateOf(der), "certificate " + std::to_string(i));
        certificates.push_back(std::move(certificate));
    }
    return certificates;
}

}  // namespace

Result<SignedDataFacts> decodeSignedData(std::span<const std::uint8_t> der) {
    // crypt32 takes the length as a DWORD; without this test the cast below would cut 4 GiB + 10
    // bytes down to 10.
    if (der.size() > std::numeric_limits<DWORD>::max()) return Error("the content is too large");
    // Message type 0 leaves it to crypt32 to read the type from the content, so the type has to be
    // checked below.
    const UniqueCryptMsg message(CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr));
    if (!message) return lastSystemError();
    // TRUE marks this as the last piece, which completes the message so that its parameters can be
    // queried.
    if (!CryptMsgUpdate(message.get(), der.data(), static_cast<DWORD>(der.size()), TRUE)) return lastSystemError();
    QO_ASSIGN_OR_RETURN(const DWORD type, messageNumber(message.get(), CMSG_TYPE_PARAM));
    if (type != CMSG_SIGNED) return Error("the content is not a SignedData");
    SignedDataFacts facts;
    QO_ASSIGN_OR_RETURN(facts.signers, signersOf(message.get()));
    QO_ASSIGN_OR_RETURN(facts.certificates, certificatesOf(message.get()));
    return facts;
}

}  // namespace qo::pe
