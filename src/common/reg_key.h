// One open registry key (Windows build only): open or create, read and write
// text and numbers, delete, enumerate. Names and texts are UTF-8; every
// failure is the system's error as a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo {

// A value as stored: its REG_* type and its bytes.
struct RegValue {
    DWORD type = REG_NONE;
    std::string bytes;
    bool operator==(const RegValue&) const = default;
};

// What RegKey::create found.
struct CreatedRegKey;

class RegKey {
public:
    // RegOpenKeyExW of `path` below `parent`.
    static Result<RegKey> open(HKEY parent, std::string_view path, REGSAM access);
    // RegCreateKeyExW (non-volatile): the key, and whether it existed before.
    static Result<CreatedRegKey> create(HKEY parent, std::string_view path, REGSAM access);
    // RegDeleteTreeW: the key `path` below `parent` with everything under it.
    static Outcome deleteTree(HKEY parent, std::string_view path);

    HKEY get() const { return key_.get(); }

    // Any value as stored (REG_EXPAND_SZ not expanded).
    Result<RegValue> read(std::string_view name) const;
    // A REG_SZ or REG_EXPAND_SZ value cut at its first NUL; another type is an
    // error.
    Result<std::string> readText(std::string_view name) const;
    // A REG_DWORD value; another type is an error.
    Result<DWORD> readNumber(std::string_view name) const;

    Outcome write(std::string_view name, const RegValue& value);
    Outcome writeText(std::string_view name, std::string_view text);
    Outcome writeExpandText(std::string_view name, std::string_view text);
    Outcome writeNumber(std::string_view name, DWORD number);
    Outcome deleteValue(std::string_view name);

    // Names in the order the registry enumerates them.
    Result<std::vector<std::string>> valueNames() const;
    Result<std::vector<std::string>> subkeyNames() const;

private:
    explicit RegKey(UniqueRegKey key) : key_(std::move(key)) {}

    UniqueRegKey key_;
};

struct CreatedRegKey {
    RegKey key;
    bool openedExisting;
};

}  // namespace qo
