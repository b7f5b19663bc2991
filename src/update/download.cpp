/*
 * Fetches a URL with GET and writes the body to a file piece by piece as it arrives. The URL is
 * parsed before the file is created, so a malformed one leaves the disk untouched.
 */
#include "update/download.h"

#include <optional>

#include "client/url.h"
#include "common/output_file.h"
#include "logger/logger.h"

namespace qo::update {

Outcome downloadFile(const client::Client& client, const std::string& filePath, const std::string& url) {
    if (Result<client::Url> parsed = client::parseUrl(url); !parsed) {
        logger::Error(parsed.error().message());
        return std::move(parsed).error();
    }
    QO_ASSIGN_OR_RETURN(OutputFile file, OutputFile::create(filePath));
    // The callback can return only a bool, so the reason for a failed write is kept here until
    // Send returns.
    std::optional<Error> writeFailure;
    const client::Response response =
        client.Send(client::Request{.method = "GET", .url = url}, [&](std::string_view piece) {
            if (Outcome written = file.write(piece); !written) {
                writeFailure = std::move(written).error();
                return false;
            }
            return true;
        });
    // Tested before the response's error, which could otherwise hide the failed write that stopped
    // the transfer.
    if (writeFailure) return *writeFailure;
    if (response.error) return *response.error;
    // Closing can fail too, and its outcome decides whether the download succeeded.
    return file.close();
}

}  // namespace qo::update
