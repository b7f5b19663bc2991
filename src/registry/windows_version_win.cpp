/*
 * Opens one registry key, reads four values from it and joins them into a single line of text,
 * with a helper that turns a failed read into a logged warning and a default.
 */
#include <string>

#include "common/reg_key.h"
#include "logger/logger.h"
#include "registry/windows_version.h"

namespace qo::registry {
namespace {

constexpr char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// `T{}` is an empty string for text and 0 for numbers: major 10, an unreadable minor and build
// 19045 still give "10.0.19045" after the product name.
template <class T>
T orWarning(Result<T> value, const char* name) {
    if (value) return std::move(value).value();
    logger::Warning(std::string("Could not read registry value: ") + name);
    return T{};
}

}  // namespace

Result<std::string> GetWindowsVersionName() {
    QO_ASSIGN_OR_WRAP(RegKey key, RegKey::open(HKEY_LOCAL_MACHINE, kCurrentVersionKey, KEY_QUERY_VALUE),
                      "Could not connect to registry");

    const std::string productName = orWarning(key.readText("ProductName"), "ProductName");
    const DWORD major = orWarning(key.readNumber("CurrentMajorVersionNumber"), "CurrentMajorVersionNumber");
    const DWORD minor = orWarning(key.readNumber("CurrentMinorVersionNumber"), "CurrentMinorVersionNumber");
    const std::string build = orWarning(key.readText("CurrentBuild"), "CurrentBuild");
    return productName + " " + std::to_string(major) + "." + std::to_string(minor) + "." + build;
}

}  // namespace qo::registry
