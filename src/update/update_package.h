// The update package's own steps: where it is downloaded to, the download,
// its hash and the unpacking.
#pragma once

#include <string>

#include "client/client.h"
#include "common/result.h"

namespace qo::update {

class UpdatePackage {
public:
    virtual ~UpdatePackage() = default;

    // "update.zip" in a new directory of its own (the file is not created).
    virtual Result<std::string> makeDownloadPath() = 0;
    virtual Outcome download(const std::string& filePath, const std::string& url) = 0;
    // The SHA-256 of the downloaded file, in 64 lowercase hexadecimal digits.
    virtual Result<std::string> sha256(const std::string& filePath) = 0;
    virtual Outcome extract(const std::string& archivePath, const std::string& destination) = 0;
};

// Through the agent's client, into the system's temporary directory, with
// the ZIP reader (Windows build).
class SystemUpdatePackage final : public UpdatePackage {
public:
    explicit SystemUpdatePackage(const client::Client& client) : client_(client) {}

    Result<std::string> makeDownloadPath() override;
    Outcome download(const std::string& filePath, const std::string& url) override;
    Result<std::string> sha256(const std::string& filePath) override;
    Outcome extract(const std::string& archivePath, const std::string& destination) override;

private:
    const client::Client& client_;
};

}  // namespace qo::update
