#include <windows.h>

#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "support/registry_values.h"

namespace qo::testing {
Result<RawValue> readRawValue(const std::string& keyPath, const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    const std::wstring path = toWide(keyPath);
    const std::wstring value = toWide(name);
    LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), value.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                              nullptr, &size);
    if (rc != ERROR_SUCCESS) return systemError(rc);
    std::string bytes(size, '\0');
    rc = RegGetValueW(HKEY_LOCAL_MACHINE, path.c_str(), value.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                      bytes.data(), &size);
    if (rc != ERROR_SUCCESS) return systemError(rc);
    bytes.resize(size);
    return RawValue{type, bytes};
}

Outcome writeRawValue(const std::string& keyPath, const std::string& name, const RawValue& value) {
    UniqueRegKey key;
    LSTATUS rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, toWide(keyPath).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return systemError(rc);
    rc = RegSetValueExW(key.get(), toWide(name).c_str(), 0, value.type,
                        reinterpret_cast<const BYTE*>(value.bytes.data()), static_cast<DWORD>(value.bytes.size()));
    if (rc != ERROR_SUCCESS) return systemError(rc);
    return {};
}

Outcome deleteKeyTree(const std::string& keyPath) {
    const LSTATUS rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, toWide(keyPath).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return systemError(rc);
    if (rc == ERROR_SUCCESS) {
        const LSTATUS deleted = RegDeleteKeyW(HKEY_LOCAL_MACHINE, toWide(keyPath).c_str());
        if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) return systemError(deleted);
    }
    return {};
}

std::string utf16z(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

std::string dwordBytes(unsigned long value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

}  // namespace qo::testing
