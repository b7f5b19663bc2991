/*
 * Reads the proxy variables once and returns a lookup over that copy, so later changes to the
 * environment do not reach whoever holds it.
 */
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "client/process_environment.h"
#include "common/grow_to_fit.h"
#include "common/wide.h"

namespace qo::client {
namespace {

// An unset variable, an empty one and a failed read all come back as an empty string.
std::string environmentVariable(const std::string& name) {
    const std::wstring wideName = toWide(name);
    auto value = growToFit<std::wstring>(256, [&wideName](std::wstring& buffer) -> Result<Fill> {
        // On success the length leaves out the null, so a value that fits is always shorter than
        // the buffer; 300 characters that do not fit report 301.
        const DWORD length =
            GetEnvironmentVariableW(wideName.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // Too small: the size asked for counts the final null; 0: unset or empty.
        if (length >= buffer.size()) return Fill{false, length};
        return Fill{true, length};
    });
    return value ? fromWide(*value) : std::string();
}

}  // namespace

Environment processEnvironment() {
    std::vector<std::pair<std::string, std::string>> values;
    for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"}) {
        values.emplace_back(name, environmentVariable(name));
    }
    return [values](const std::string& name) {
        for (const auto& [key, value] : values) {
            if (key == name) return value;
        }
        return std::string();
    };
}

}  // namespace qo::client
