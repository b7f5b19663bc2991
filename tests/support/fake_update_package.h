// The update package played by the test: each step is recorded, as "make
// download directory", "download <url> into <file>", "hash <file>" or
// "extract <archive> into <destination>", and answered as scripted.
#pragma once

#include <string>
#include <vector>

#include "support/answers.h"
#include "update/update_package.h"

namespace qo::testing {

class FakeUpdatePackage : public update::UpdatePackage {
public:
    explicit FakeUpdatePackage(std::vector<std::string>& journal) : journal_(journal) {}
    FakeUpdatePackage() : FakeUpdatePackage(calls) {}

    Result<std::string> makeDownloadPath() override {
        journal_.push_back("make download directory");
        return downloadPaths.next();
    }

    Outcome download(const std::string& filePath, const std::string& url) override {
        journal_.push_back("download " + url + " into " + filePath);
        return downloads.next();
    }

    Result<std::string> sha256(const std::string& filePath) override {
        journal_.push_back("hash " + filePath);
        return hashes.next();
    }

    Outcome extract(const std::string& archivePath, const std::string& destination) override {
        journal_.push_back("extract " + archivePath + " into " + destination);
        return extracts.next();
    }

    std::vector<std::string> calls;
    Answers<Result<std::string>> downloadPaths{std::string("C:\\Temp\\qo-update-1\\update.zip")};
    Answers<Outcome> downloads;
    Answers<Result<std::string>> hashes{std::string("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")};
    Answers<Outcome> extracts;

protected:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
