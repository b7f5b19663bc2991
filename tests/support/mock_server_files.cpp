/*
 * Exchanges plain files with the mock server below one directory: scripted answers, configurations
 * and offered files go out, and recorded requests come back. Nothing is cached between calls, so
 * each one works on what the disk holds at that moment. JSON exceptions are caught here and
 * returned as errors.
 */
#include "support/mock_server_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qo::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty file gives an empty text, not an error.
Result<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome writeFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    // Closing flushes the buffer, so a write that fails only then is still seen by the check
    // below.
    out.close();
    if (!out) return Error("cannot write " + path.string());
    return {};
}

fs::path queuePath(const fs::path& dir, std::string_view route) {
    return dir / "script" / (std::string(route) + ".json");
}

// Taken as unsigned char because tolower is undefined for negative values; texts of different
// lengths never match.
bool sameLetters(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The request line and the headers, CRLF-separated, as the server wrote them.
Outcome parseHead(const std::string& head, RecordedRequest& request) {
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        // A last line without CRLF runs to the end of the text; start then lies past it and the
        // loop ends.
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        start = end + 2;
        if (first) {
            // Cut at the first and the last space, so "GET /a b HTTP/1.1" gives the method "GET"
            // and the target "/a b". A line with a single space is refused.
            const std::size_t space = line.find(' ');
            const std::size_t lastSpace = line.rfind(' ');
            if (space == std::string::npos || lastSpace == space) return Error("no request line: " + line);
            request.method = line.substr(0, space);
            request.target = line.substr(space + 1, lastSpace - space - 1);
            first = false;
        } else if (!line.empty()) {
            // Only the first ": " separates, so a value may hold colons itself.
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) return Error("no header: " + line);
            request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
    }
    if (first) return Error("an empty request head");
    return {};
}

// One request is three files sharing a stem: .head, .body and .answer. If one cannot be read, the
// whole record fails.
Result<RecordedRequest> readRecord(const fs::path& stem) {
    RecordedRequest request;
    QO_ASSIGN_OR_RETURN(const std::string head, readFile(stem.string() + ".head"));
    QO_TRY(parseHead(head, request));
    QO_ASSIGN_OR_RETURN(request.body, readFile(stem.string() + ".body"));
    QO_ASSIGN_OR_RETURN(const std::string answerText, readFile(stem.string() + ".answer"));
    try {
        const json answer = json::parse(answerText);
        // A missing route or status throws and becomes an error, while a missing body reads as
        // empty.
        request.route = answer.at("route").get<std::string>();
        request.answerStatus = answer.at("status").get<int>();
        request.answerBody = answer.value("body", "");
    } catch (const json::exception& error) {
        return Error(stem.string() + ".answer: " + error.what());
    }
    return request;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (sameLetters(key, name)) return value;
    }
    return std::nullopt;
}

Outcome MockServerFiles::setAnswers(std::string_view route, const std::vector<MockAnswer>& answers) const {
    json queue = json::array();
    for (const MockAnswer& answer : answers) {
        json entry{{"status", answer.status}, {"body", answer.body}};
        if (answer.delaySeconds > 0) entry["delay"] = answer.delaySeconds;
        queue.push_back(std::move(entry));
    }
    std::string text;
    try {
        // Throws on text that is not valid UTF-8. The queue is written only afterwards, so the
        // earlier one stays in place then.
        text = queue.dump();
    } catch (const json::exception& error) {
        return Error(std::string("an answer cannot be written as JSON: ") + error.what());
    }
    return writeFile(queuePath(dir_, route), text);
}

Result<std::size_t> MockServerFiles::answersLeft(std::string_view route) const {
    const fs::path path = queuePath(dir_, route);
    std::error_code ignored;
    // A route without a queue file has no answers left, which is not a failure.
    if (!fs::exists(path, ignored)) return std::size_t{0};
    QO_ASSIGN_OR_RETURN(const std::string text, readFile(path));
    try {
        return json::parse(text).size();
    } catch (const json::exception& error) {
        return Error(path.string() + ": " + error.what());
    }
}

Outcome MockServerFiles::setConfig(const std::string& beatsType, const std::string& text) const {
    return writeFile(dir_ / "config" / beatsType, text);
}

Outcome MockServerFiles::removeConfig(const std::string& beatsType) const {
    std::error_code error;
    // Removing a file that is not there sets no error, so this may be called twice.
    fs::remove(dir_ / "config" / beatsType, error);
    if (error) return Error("cannot remove the configuration of " + beatsType + ": " + error.message());
    return {};
}

Outcome MockServerFiles::offerFile(const std::string& path, const std::string& data) const {
    // The leading slash has to go, since joining a rooted path would discard dir_:
    // "/packages/agent.zip" lands in files/packages/agent.zip.
    const fs::path file = dir_ / "files" / fs::path(path).relative_path();
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return Error("cannot make the directory of " + file.string() + ": " + error.message());
    return writeFile(file, data);
}

Result<std::vector<RecordedRequest>> MockServerFiles::requests() const {
    std::error_code error;
    std::vector<fs::path> stems;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "requests", error)) {
        // Picking only the .head files lists each request once.
        if (entry.path().extension() == ".head") stems.push_back(fs::path(entry.path()).replace_extension());
    }
    // A directory that cannot be opened yields no entries, so without this check it would pass for
    // no requests.
    if (error) return Error("cannot list the recorded requests: " + error.message());
    // Directory order is unspecified. Sorting restores the order of arrival only as long as the
    // names sort that way as text, where "10" comes before "9".
    std::ranges::sort(stems);
    std::vector<RecordedRequest> requests;
    for (const fs::path& stem : stems) {
        QO_ASSIGN_OR_RETURN(RecordedRequest request, readRecord(stem));
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace qo::testing
