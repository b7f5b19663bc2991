/*
 * Adds a PEM certificate to the LocalMachine "Root" store or takes it out again. Both operations
 * first turn the text into DER bytes and only then open the store, so unreadable input fails
 * without the store being opened. Store, contexts and buffers belong to the call that made them,
 * and errors are wrapped with the step that failed.
 */
#include "support/root_store_win.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "common/grow_to_fit.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo::testing {
namespace {

Result<std::vector<BYTE>> derOf(std::string_view pem) {
    // The decoder runs against a 4096-byte buffer first. A certificate that does not fit is not an
    // error: the callback reports Fill{false, size} so that growToFit can try again with more
    // room, and any other failure ends the attempt.
    return growToFit<std::vector<BYTE>>(4096, [pem](std::vector<BYTE>& buffer) -> Result<Fill> {
        // In and out: the buffer's capacity going in, the number of DER bytes written on success.
        DWORD size = static_cast<DWORD>(buffer.size());
        if (CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, buffer.data(),
                                 &size, nullptr, nullptr)) {
            return Fill{true, size};
        }
        if (GetLastError() == ERROR_MORE_DATA) return Fill{false, size};
        return lastSystemError();
    });
}

Result<UniqueCertStore> openRootStore() {
    // The LocalMachine flag matters: it selects the store shared by the whole machine, not the
    // current user's.
    UniqueCertStore root(CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    if (!root) return Error::wrap("the machine's Root store could not be opened", lastSystemError());
    return root;
}

}  // namespace

Outcome addToRootStore(std::string_view pem) {
    auto der = derOf(pem);
    if (!der) return Error::wrap("the certificate could not be read", std::move(der).error());
    QO_ASSIGN_OR_RETURN(const UniqueCertStore root, openRootStore());
    // Replacing an existing entry makes a repeated add succeed without leaving a second copy to
    // remove later.
    if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, der->data(), static_cast<DWORD>(der->size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        return Error::wrap("the certificate could not be added", lastSystemError());
    }
    return {};
}

Outcome removeFromRootStore(std::string_view pem) {
    auto der = derOf(pem);
    if (!der) return Error::wrap("the certificate could not be read", std::move(der).error());
    QO_ASSIGN_OR_RETURN(const UniqueCertStore root, openRootStore());
    // The search below compares against a certificate context, not raw bytes, so the DER has to be
    // decoded first.
    const UniqueCertContext wanted(
        CertCreateCertificateContext(X509_ASN_ENCODING, der->data(), static_cast<DWORD>(der->size())));
    if (!wanted) return Error::wrap("the certificate could not be decoded", lastSystemError());
    UniqueCertContext found(
        CertFindCertificateInStore(root.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted.get(), nullptr));
    // No match means there is nothing to remove, which lets cleanup run twice or after an add that
    // failed.
    if (!found) return {};
    // The deletion frees the context it is given, whether it succeeds or not.
    if (!CertDeleteCertificateFromStore(found.release())) {
        return Error::wrap("the certificate could not be removed", lastSystemError());
    }
    return {};
}

}  // namespace qo::testing
