// File identities played by the test: each path answers with the identity
// or the failure it is given; a path not given is a file that is not there.
// Records each request, in order, in `calls`.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/file_identity.h"

namespace qo::testing {

class FakeFileIdentities : public FileIdentities {
public:
    explicit FakeFileIdentities(std::vector<std::string>& journal) : journal_(journal) {}
    FakeFileIdentities() : FakeFileIdentities(calls) {}

    // "identify <path>".
    Result<FileIdentity> identify(const std::string& path) override {
        journal_.push_back("identify " + path);
        const auto found = files.find(path);
        if (found == files.end()) return Error("The system cannot find the file specified");
        return found->second;
    }

    std::vector<std::string> calls;
    std::map<std::string, Result<FileIdentity>> files;

private:
    std::vector<std::string>& journal_;
};

}  // namespace qo::testing
