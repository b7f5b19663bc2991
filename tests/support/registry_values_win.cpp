/*
 * Reads and changes values under HKEY_LOCAL_MACHINE through keys that live for one call, so no
 * handle or state is carried from one call to the next. The functions that open a key ask for the
 * single access right their work needs, and an error from the open or create ends the call before
 * the value is touched. The two helpers at the end only build bytes, in the form RawValue carries,
 * and never reach the registry.
 */
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "common/reg_key.h"
#include "common/win_handles.h"
#include "common/windows_error.h"
#include "support/registry_values.h"

namespace qo::testing {

Result<RawValue> readRawValue(const std::string& keyPath, const std::string& name) {
    QO_ASSIGN_OR_RETURN(const RegKey key, RegKey::open(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE));
    QO_ASSIGN_OR_RETURN(const RegValue value, key.read(name));
    return RawValue{value.type, value.bytes};
}

Outcome writeRawValue(const std::string& keyPath, const std::string& name, const RawValue& value) {
    QO_ASSIGN_OR_RETURN(CreatedRegKey created, RegKey::create(HKEY_LOCAL_MACHINE, keyPath, KEY_SET_VALUE));
    // The type and bytes go on as the test gave them; nothing here checks that they suit each
    // other.
    return created.key.write(name, {value.type, value.bytes});
}

Outcome writeTextValue(const std::string& keyPath, const std::string& name, const std::string& text) {
    QO_ASSIGN_OR_RETURN(CreatedRegKey created, RegKey::create(HKEY_LOCAL_MACHINE, keyPath, KEY_SET_VALUE));
    return created.key.writeText(name, text);
}

Outcome deleteRawValue(const std::string& keyPath, const std::string& name) {
    QO_ASSIGN_OR_RETURN(RegKey key, RegKey::open(HKEY_LOCAL_MACHINE, keyPath, KEY_SET_VALUE));
    return key.deleteValue(name);
}

Result<std::vector<std::string>> valueNames(const std::string& keyPath) {
    QO_ASSIGN_OR_RETURN(const RegKey key, RegKey::open(HKEY_LOCAL_MACHINE, keyPath, KEY_QUERY_VALUE));
    return key.valueNames();
}

Outcome deleteKeyTree(const std::string& keyPath) {
    Outcome deleted = RegKey::deleteTree(HKEY_LOCAL_MACHINE, keyPath);
    // Cleanup can run whether or not the key was ever made, so only this one code turns into
    // success; other failures, such as denied access, still reach the caller.
    if (!deleted && holdsSystemError(deleted.error(), ERROR_FILE_NOT_FOUND)) return {};
    return deleted;
}

Result<std::string> keyRights(const std::string& keyPath) {
    QO_ASSIGN_OR_RETURN(const RegKey key, RegKey::open(HKEY_LOCAL_MACHINE, keyPath, READ_CONTROL));
    PSECURITY_DESCRIPTOR raw = nullptr;
    // Points into the descriptor returned in raw, so it must not be freed by itself or used after
    // raw is released.
    PACL dacl = nullptr;
    if (const DWORD status = GetSecurityInfo(key.get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, &raw);
        status != ERROR_SUCCESS) {
        return systemError(status);
    }
    // Takes ownership only after the call has succeeded; from here the memory is released on both
    // the error and the normal return.
    const UniqueLocalMemory<void> descriptor(raw);
    UniqueLocalMemory<char> text;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.get(), SDDL_REVISION_1,
                                                              DACL_SECURITY_INFORMATION, text.put(), nullptr)) {
        return lastSystemError();
    }
    // Copies the text before the guard frees the system's buffer.
    return std::string(text.get());
}

std::string utf16z(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        // Low byte first: U+20AC gives AC 20. A character outside the basic plane arrives as two
        // surrogate units and is written as two such pairs.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    bytes.append(2, '\0');
    return bytes;
}

std::string dwordBytes(unsigned long value) {
    std::string bytes;
    // Shifts by 0, 8, 16 and 24 bits, so 258 (0x102) becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

}  // namespace qo::testing
