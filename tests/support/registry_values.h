// Raw access to HKEY_LOCAL_MACHINE for tests that set up or read back
// registry values as bytes, independent of the code under test.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace qo::testing {

inline constexpr unsigned long kRegSz = 1;
inline constexpr unsigned long kRegExpandSz = 2;
inline constexpr unsigned long kRegDword = 4;

struct RawValue {
    unsigned long type = 0;
    std::string bytes;
    bool operator==(const RawValue&) const = default;

    // Test failures show the type and the bytes in hexadecimal.
    friend void PrintTo(const RawValue& value, std::ostream* os) {
        constexpr char kHex[] = "0123456789abcdef";
        *os << "type " << value.type << ", bytes";
        for (const char byte : value.bytes) {
            const auto bits = static_cast<unsigned char>(byte);
            *os << ' ' << kHex[bits >> 4] << kHex[bits & 0x0F];
        }
    }
};

Result<RawValue> readRawValue(const std::string& keyPath, const std::string& name);
// Creates the key when it is missing.
Outcome writeRawValue(const std::string& keyPath, const std::string& name, const RawValue& value);
// `text` (UTF-8) as REG_SZ; creates the key when it is missing.
Outcome writeTextValue(const std::string& keyPath, const std::string& name, const std::string& text);
Outcome deleteRawValue(const std::string& keyPath, const std::string& name);
// The names of the key's values, in the registry's order.
Result<std::vector<std::string>> valueNames(const std::string& keyPath);
// Deletes the key with everything under it; a missing key is fine.
Outcome deleteKeyTree(const std::string& keyPath);
// The key's access rights as the system reads them back, as SDDL ("D:...").
Result<std::string> keyRights(const std::string& keyPath);

// UTF-16LE bytes of `text` followed by a NUL, as REG_SZ stores it.
std::string utf16z(std::u16string_view text);
// Little-endian bytes of a REG_DWORD.
std::string dwordBytes(unsigned long value);

}  // namespace qo::testing
