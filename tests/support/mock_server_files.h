// The mock management server's directory (tests/support/mock_server.py) as a
// test program sees it: answers scripted per route, requests recorded in the
// order they came. Plain files, so that a test under Wine reaches them
// through drive Z:.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace qo::testing {

struct MockAnswer {
    int status = 200;
    std::string body;
    double delaySeconds = 0;  // before anything is sent
};

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // "register", "status", "config", "file", "case", or how the server
    // refused it ("wrong method", "none").
    std::string route;
    int answerStatus = 0;
    std::string answerBody;

    // The first header of that name, in any letter case.
    std::optional<std::string> header(std::string_view name) const;
};

class MockServerFiles {
public:
    explicit MockServerFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // Replaces the route's queue of answers.
    Outcome setAnswers(std::string_view route, const std::vector<MockAnswer>& answers) const;
    Result<std::size_t> answersLeft(std::string_view route) const;
    // The configuration the config route serves for `beatsType`.
    Outcome setConfig(const std::string& beatsType, const std::string& text) const;
    Outcome removeConfig(const std::string& beatsType) const;
    // Offers `data` under GET `path` ("/packages/agent.zip": plain names
    // between the slashes).
    Outcome offerFile(const std::string& path, const std::string& data) const;
    // Every request so far, in order.
    Result<std::vector<RecordedRequest>> requests() const;

private:
    std::filesystem::path dir_;
};

}  // namespace qo::testing
