/*
 * Gets the server's certificate from WinHTTP, has Windows build its chain and returns one entry
 * for each element, the server's own first. A failing call gives an error, never a partial chain.
 */
#include "client/server_chain_win.h"

#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo::client {

Result<std::vector<ChainCertificate>> serverChain(HINTERNET request) {
    PCCERT_CONTEXT received = nullptr;
    DWORD size = sizeof(received);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &received, &size)) {
        return systemError(GetLastError(), L"winhttp.dll");
    }
    // The caller owns the context WinHTTP hands out, so it gets an owner before anything below can
    // return.
    const UniqueCertContext certificate(received);
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof(parameters);
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // Trust problems do not make this call fail; they are recorded in the chain's status, so a
    // chain with an untrusted root is returned too.
    if (!CertGetCertificateChain(HCCE_LOCAL_MACHINE, certificate.get(), nullptr, certificate.get()->hCertStore,
                                 &parameters, 0, nullptr, &built)) {
        return lastSystemError();
    }
    const UniqueCertChain chain(built);
    std::vector<ChainCertificate> certificates;
    // Wine's crypt32 has no CERT_SHA256_HASH_PROP_ID; this hash it has.
    constexpr wchar_t kSha256[] = L"SHA256";
    // Further simple chains exist only through certificate trust lists.
    const CERT_SIMPLE_CHAIN& simple = *chain.get()->rgpChain[0];
    for (DWORD i = 0; i < simple.cElement; ++i) {
        const CERT_CHAIN_ELEMENT& element = *simple.rgpElement[i];
        const PCCERT_CONTEXT context = element.pCertContext;
        Sha256Digest digest{};
        DWORD digestSize = static_cast<DWORD>(digest.size());
        if (!CryptHashCertificate2(kSha256, 0, nullptr, context->pbCertEncoded, context->cbCertEncoded, digest.data(),
                                   &digestSize)) {
            return lastSystemError();
        }
        // The last element has no next one, so its flag is false even if it signed itself.
        certificates.push_back(ChainCertificate{
            .sha256 = digest,
            .signedByNext = i + 1 < simple.cElement &&
                            (element.TrustStatus.dwErrorStatus & CERT_TRUST_IS_NOT_SIGNATURE_VALID) == 0});
    }
    return certificates;
}

}  // namespace qo::client
