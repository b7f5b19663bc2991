/*
 * Hands each package step to the function that does the work; only the download needs the client,
 * which is held by reference and must therefore outlive the object, while the other steps depend
 * on their arguments alone.
 */
#include "common/file_sha256.h"
#include "config/paths.h"
#include "update/download.h"
#include "update/update_package.h"
#include "ziputils/ziputils.h"

namespace qo::update {

Result<std::string> SystemUpdatePackage::makeDownloadPath() { return config::GetAgentUpdateZipPath(); }

Outcome SystemUpdatePackage::download(const std::string& filePath, const std::string& url) {
    return downloadFile(client_, filePath, url);
}

Result<std::string> SystemUpdatePackage::sha256(const std::string& filePath) { return fileSha256Hex(filePath); }

Outcome SystemUpdatePackage::extract(const std::string& archivePath, const std::string& destination) {
    return ziputils::Extract(archivePath, destination);
}

}  // namespace qo::update
