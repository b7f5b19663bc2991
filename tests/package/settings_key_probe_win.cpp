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

#include <cstdio>
#include <string>

#include "common/wide.h"
#include "common/windows_error.h"
#include "support/registry_values.h"

namespace {

constexpr char kSettingsKey[] = "SOFTWARE\\Zentaqo\\Quorvane Orchestrator";

// The bytes as they are: MinGW's text mode would turn "\n" into "\r\n".
void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// The line for what was read, "missing", or exit status 1 after a failure.
int writeOrFail(const qo::Result<std::string>& line) {
    if (line) {
        writeOut(*line + "\n");
        return 0;
    }
    if (qo::holdsSystemError(line.error(), ERROR_FILE_NOT_FOUND)) {
        writeOut("missing\n");
        return 0;
    }
    std::fprintf(stderr, "settings_key_probe: %s\n", line.error().message().c_str());
    return 1;
}

qo::Result<std::string> valueLines(const std::string& name) {
    QO_ASSIGN_OR_RETURN(const qo::testing::RawValue value, qo::testing::readRawValue(kSettingsKey, name));
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : value.bytes) {
        const auto bits = static_cast<unsigned char>(byte);
        hex += kHex[bits >> 4];
        hex += kHex[bits & 0x0F];
    }
    return "type=" + std::to_string(value.type) + "\nbytes=" + hex;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (!((mode == L"rights" && argc == 2) || (mode == L"value" && argc == 3))) {
        std::fprintf(stderr, "usage: settings_key_probe.exe rights | value NAME\n");
        return 2;
    }
    if (mode == L"rights") return writeOrFail(qo::testing::keyRights(kSettingsKey));
    return writeOrFail(valueLines(qo::fromWide(argv[2])));
}
