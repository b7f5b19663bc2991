// settings_key_probe: what the installer left in the agent's settings key,
// for the installer test (test_package.py), which reg.exe cannot show.
//
//   settings_key_probe.exe rights
//     writes the key's access rights as one SDDL line ("D:...").
//   settings_key_probe.exe value NAME
//     writes "type=N" and "bytes=HEX" lines: the value as stored.
//
// Either writes the single line "missing" when the key or value does not
// exist. Exits with 0, with 1 after a failure (reported on standard error),
// or with 2 for a command line it does not take.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win_handles.h"

namespace {

constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Zentaqo\\Quorvane Orchestrator";

// The bytes as they are: MinGW's text mode would turn "\n" into "\r\n".
void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

int fail(const char* step, DWORD error) {
    std::fprintf(stderr, "settings_key_probe: %s failed with %lu\n", step, error);
    return 1;
}

int missing() {
    writeOut("missing\n");
    return 0;
}

int writeRights(HKEY key) {
    DWORD size = 0;
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> descriptor(size);
    if (const LONG status = RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor.data(), &size);
        status != ERROR_SUCCESS) {
        return fail("RegGetKeySecurity", static_cast<DWORD>(status));
    }
    qo::UniqueLocalMemory<char> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, text.put(), nullptr)) {
        return fail("ConvertSecurityDescriptorToStringSecurityDescriptorA", GetLastError());
    }
    writeOut(std::string(text.get()) + "\n");
    return 0;
}

int writeValue(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) return missing();
    std::vector<BYTE> data(size);
    if (status == ERROR_SUCCESS) status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS) return fail("RegQueryValueExW", static_cast<DWORD>(status));
    std::string hex;
    for (DWORD i = 0; i < size; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", data[i]);
        hex += digits;
    }
    writeOut("type=" + std::to_string(type) + "\nbytes=" + hex + "\n");
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (!((mode == L"rights" && argc == 2) || (mode == L"value" && argc == 3))) {
        std::fprintf(stderr, "usage: settings_key_probe.exe rights | value NAME\n");
        return 2;
    }
    qo::UniqueRegKey key;
    const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0,
                                      READ_CONTROL | KEY_QUERY_VALUE | KEY_WOW64_64KEY, key.put());
    if (status == ERROR_FILE_NOT_FOUND) return missing();
    if (status != ERROR_SUCCESS) return fail("RegOpenKeyExW", static_cast<DWORD>(status));
    return mode == L"rights" ? writeRights(key.get()) : writeValue(key.get(), argv[2]);
}
