#include <windows.h>

#include <optional>
#include <string>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "logger/logger.h"
#include "registry/windows_version.h"

namespace qo::registry {
namespace {

constexpr wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

std::optional<std::string> readString(HKEY key, const char* name) {
    const std::wstring wideName = toWide(name);
    constexpr DWORD kStringTypes = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    std::wstring buffer;
    for (;;) {
        auto bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(key, nullptr, wideName.c_str(), kStringTypes, nullptr,
                                            buffer.empty() ? nullptr : buffer.data(), &bytes);
        if (status == ERROR_SUCCESS && !buffer.empty()) {
            buffer.resize(bytes / sizeof(wchar_t));
            while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
            return fromWide(buffer);
        }
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return std::nullopt;
        // The value may grow between the calls: ask again with the new size.
        buffer.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    }
}

std::optional<DWORD> readDword(HKEY key, const char* name) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    const LSTATUS status = RegGetValueW(key, nullptr, toWide(name).c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return value;
}

template <class T>
T orWarning(std::optional<T> value, const char* name) {
    if (value) return *value;
    logger::Warning(std::string("Could not read registry value: ") + name);
    return T{};
}

}  // namespace

Result<std::string> GetWindowsVersionName() {
    UniqueRegKey key;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersionKey, 0, KEY_QUERY_VALUE, key.put());
    if (status != ERROR_SUCCESS) return Error::wrap("Could not connect to registry", systemError(status));

    const std::string productName = orWarning(readString(key.get(), "ProductName"), "ProductName");
    const DWORD major = orWarning(readDword(key.get(), "CurrentMajorVersionNumber"), "CurrentMajorVersionNumber");
    const DWORD minor = orWarning(readDword(key.get(), "CurrentMinorVersionNumber"), "CurrentMinorVersionNumber");
    const std::string build = orWarning(readString(key.get(), "CurrentBuild"), "CurrentBuild");
    return productName + " " + std::to_string(major) + "." + std::to_string(minor) + "." + build;
}

}  // namespace qo::registry
