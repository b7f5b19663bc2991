#include "unit/client/world_certificates_win.h"

#include <vector>

#include "common/grow_to_fit.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "unit/client/https_world.h"

namespace qo::client::testing {

Outcome trustWorldCa() {
    const std::string pem = readWorldFile("ca.pem");
    auto der = growToFit<std::vector<BYTE>>(4096, [&pem](std::vector<BYTE>& buffer) -> Result<Fill> {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, buffer.data(),
                                 &size, nullptr, nullptr)) {
            return Fill{true, size};
        }
        if (GetLastError() == ERROR_MORE_DATA) return Fill{false, size};
        return lastSystemError();
    });
    if (!der) return Error::wrap("the world's CA could not be read", std::move(der).error());
    const UniqueCertStore root(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    if (!root) return Error::wrap("the machine's Root store could not be opened", lastSystemError());
    if (!CertAddEncodedCertificateToStore(root.get(), X509_ASN_ENCODING, der->data(), static_cast<DWORD>(der->size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        return Error::wrap("the world's CA could not be added", lastSystemError());
    }
    return {};
}

}  // namespace qo::client::testing
