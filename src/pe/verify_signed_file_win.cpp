/*
 * Runs the checks in order: open the file, read its PE headers, take out the first certificate
 * entry, decode it, ask for the trust decision and compare the signer with the publisher. The
 * first failure ends the run, so success means that each step passed. VerifySignedFile and the
 * verifier object both end up here, with the configured publisher and winVerify.
 */
#include "pe/verify_signed_file_win.h"

#include <string>

#include "config/build_settings.h"
#include "pe/certificate_entry.h"
#include "pe/errors.h"
#include "common/file_byte_source_win.h"
#include "pe/pe.h"
#include "pe/pe_image.h"
#include "pe/signed_data_win.h"
#include "pe/win_verify_win.h"

namespace qo::pe {

Outcome verifySignedFile(std::string_view path, std::string_view publisher, const TrustCheck& trust) {
    auto file = FileByteSource::open(path);
    if (!file) return peError("Error during opening file", file.error());
    auto image = readPeImage(*file);
    if (!image) return peError("Error during preparing file for verification", image.error());
    if (!image->hasOptionalHeader) return peError("Unknown instruction set");
    // Has an error kind of its own, so an unsigned file can be told from a broken one.
    if (image->certificateTableOffset == 0) return missingCertError(path);
    auto entry = resolveCertDER(*file, image->certificateTableOffset);
    if (!entry) return peError("Error in finding PE file certificate", entry.error());
    auto signedData = decodeSignedData(entry->content);
    if (!signedData) return peError("Error in parsing PE file certificate", signedData.error());
    // Trust says that the signature holds but not whose it is; the publisher test below says
    // whose, from facts that prove nothing by themselves. Neither can stand in for the other.
    if (Outcome trusted = trust(path); !trusted) return peError("PE file certificate could not be verified", trusted.error());
    if (!signedByPublisher(*signedData, publisher)) {
        return peError("Error in finding PE file certificate signer: " + std::string(publisher));
    }
    return {};
}

Outcome VerifySignedFile(std::string_view path) {
    return verifySignedFile(path, config::ExpectedPublisher, [](std::string_view file) { return winVerify(file); });
}

namespace {

class SystemSignedFileVerifier final : public SignedFileVerifier {
public:
    // The pe:: qualifier picks the free function; the bare name would find this method and recurse
    // without end.
    Outcome VerifySignedFile(std::string_view path) override { return pe::VerifySignedFile(path); }
};

}  // namespace

SignedFileVerifier& systemSignedFileVerifier() {
    static SignedFileVerifier& verifier = *new SystemSignedFileVerifier;
    return verifier;
}

}  // namespace qo::pe
