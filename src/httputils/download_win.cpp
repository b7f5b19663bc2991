/*
 * Downloads a URL to a file with the client from client::GetClient().
 */
#include "httputils/download.h"

namespace qo::httputils {

Outcome DownloadFile(const std::string& filePath, const std::string& url) {
    return downloadFile(client::GetClient(), filePath, url);
}

}  // namespace qo::httputils
