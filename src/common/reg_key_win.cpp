/*
 * Wraps registry calls so that text crosses as UTF-8 and status codes become errors. Reads go
 * through read(), which fetches the raw bytes and type, and the typed readers then check the type
 * before they convert. The typed writers build the stored bytes and pass them to write(). Both
 * name listings share one loop that differs only in the function it calls.
 */
#include "common/reg_key.h"

#include <cstring>

#include "common/grow_to_fit.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// Most values fit at once; a larger one is asked for again at its size.
constexpr std::size_t kFirstReadBytes = 256;
// The registry's own limits on a name, with room for the NUL.
constexpr DWORD kMaxValueNameUnits = 16384;
// A key name has at most 255 units, plus the NUL.
constexpr DWORD kMaxKeyNameUnits = 256;

// These functions return their error code directly, so it is taken from the status and not from
// GetLastError.
Outcome fromStatus(LSTATUS status) {
    if (status != ERROR_SUCCESS) return systemError(static_cast<unsigned long>(status));
    return {};
}

// UTF-16 text and its terminating NUL, as REG_SZ stores it.
std::string storedText(std::string_view text) {
    const std::wstring wide = toWide(text);
    // One unit more than the text, already zero, serves as the NUL: "ab" takes 6 bytes.
    std::string bytes((wide.size() + 1) * sizeof(wchar_t), '\0');
    std::memcpy(bytes.data(), wide.data(), wide.size() * sizeof(wchar_t));
    return bytes;
}

// Copes with values stored in an irregular form: an odd last byte is dropped by the division, and
// text without a NUL is taken whole because find() then gives npos. The copy into a wstring also
// gives the units their proper alignment.
std::string textOf(const std::string& bytes) {
    std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
    return fromWide(std::wstring_view(wide).substr(0, wide.find(L'\0')));
}

// Names by index until the registry has no more; `enumerate` is
// RegEnumValueW or RegEnumKeyExW for one index.
template <class Enumerate>
Result<std::vector<std::string>> namesOf(DWORD maxUnits, Enumerate&& enumerate) {
    std::vector<std::string> names;
    std::wstring buffer(maxUnits, L'\0');
    for (DWORD index = 0;; ++index) {
        // Set anew each round, because the call replaces the capacity with the length of the name
        // it found. Otherwise a short name would leave too little room for the next one.
        DWORD units = maxUnits;
        const LSTATUS status = enumerate(index, buffer.data(), &units);
        if (status == ERROR_NO_MORE_ITEMS) return names;
        QO_TRY(fromStatus(status));
        // The length reported on success leaves out the NUL, so the view ends with the name and
        // not with remains of an earlier, longer one.
        names.push_back(fromWide(std::wstring_view(buffer.data(), units)));
    }
}

}  // namespace

Result<RegKey> RegKey::open(HKEY parent, std::string_view path, REGSAM access) {
    UniqueRegKey key;
    // The access asked for here settles what the key can do later: writing through a key opened
    // with KEY_READ fails.
    QO_TRY(fromStatus(RegOpenKeyExW(parent, toWide(path).c_str(), 0, access, key.put())));
    return RegKey(std::move(key));
}

Result<CreatedRegKey> RegKey::create(HKEY parent, std::string_view path, REGSAM access) {
    UniqueRegKey key;
    DWORD disposition = 0;
    // Creates the key or opens the existing one in a single call; the disposition tells which of
    // the two happened.
    QO_TRY(fromStatus(RegCreateKeyExW(parent, toWide(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                      nullptr, key.put(), &disposition)));
    return CreatedRegKey{RegKey(std::move(key)), disposition == REG_OPENED_EXISTING_KEY};
}

Outcome RegKey::deleteTree(HKEY parent, std::string_view path) {
    return fromStatus(RegDeleteTreeW(parent, toWide(path).c_str()));
}

Result<RegValue> RegKey::read(std::string_view name) const {
    const std::wstring wideName = toWide(name);
    DWORD type = REG_NONE;
    // A value of 1000 bytes does not fit the first 256: the call answers ERROR_MORE_DATA with 1000
    // in bytes, which goes back as the size to ask for. On success bytes holds the true length,
    // which may be less than the buffer.
    const auto query = [&](std::string& buffer) -> Result<Fill> {
        auto bytes = static_cast<DWORD>(buffer.size());
        const LSTATUS status =
            RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
        if (status == ERROR_MORE_DATA) return Fill{.fits = false, .size = bytes};
        QO_TRY(fromStatus(status));
        return Fill{.fits = true, .size = bytes};
    };
    QO_ASSIGN_OR_RETURN(std::string bytes, growToFit<std::string>(kFirstReadBytes, query));
    return RegValue{type, std::move(bytes)};
}

Result<std::string> RegKey::readText(std::string_view name) const {
    QO_ASSIGN_OR_RETURN(const RegValue value, read(name));
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) {
        return Error("registry value [" + std::string(name) + "] is of type " + std::to_string(value.type) + ", not a text");
    }
    return textOf(value.bytes);
}

Result<DWORD> RegKey::readNumber(std::string_view name) const {
    QO_ASSIGN_OR_RETURN(const RegValue value, read(name));
    if (value.type != REG_DWORD) {
        return Error("registry value [" + std::string(name) + "] is of type " + std::to_string(value.type) +
                     ", not a number");
    }
    // The registry does not hold a value to the size its type implies, so the length is checked
    // before four bytes are copied.
    if (value.bytes.size() != sizeof(DWORD)) {
        return Error("registry value [" + std::string(name) + "] holds " + std::to_string(value.bytes.size()) +
                     " bytes, not a number");
    }
    DWORD number = 0;
    std::memcpy(&number, value.bytes.data(), sizeof number);
    return number;
}

// Stores the bytes exactly as given. For text types they must already be UTF-16 with the NUL, as
// storedText() makes them.
Outcome RegKey::write(std::string_view name, const RegValue& value) {
    return fromStatus(RegSetValueExW(key_.get(), toWide(name).c_str(), 0, value.type,
                                     reinterpret_cast<const BYTE*>(value.bytes.data()),
                                     static_cast<DWORD>(value.bytes.size())));
}

Outcome RegKey::writeText(std::string_view name, std::string_view text) {
    return write(name, {REG_SZ, storedText(text)});
}

Outcome RegKey::writeExpandText(std::string_view name, std::string_view text) {
    return write(name, {REG_EXPAND_SZ, storedText(text)});
}

Outcome RegKey::writeNumber(std::string_view name, DWORD number) {
    std::string bytes(sizeof number, '\0');
    // Copied in the machine's own byte order, the way readNumber() reads it back.
    std::memcpy(bytes.data(), &number, sizeof number);
    return write(name, {REG_DWORD, std::move(bytes)});
}

// Deleting a value that does not exist is an error (ERROR_FILE_NOT_FOUND), which a caller may want
// to treat as done.
Outcome RegKey::deleteValue(std::string_view name) {
    return fromStatus(RegDeleteValueW(key_.get(), toWide(name).c_str()));
}

Result<std::vector<std::string>> RegKey::valueNames() const {
    return namesOf(kMaxValueNameUnits, [&](DWORD index, wchar_t* name, DWORD* units) {
        // The null pointers leave out each value's type and data, so only names are fetched.
        return RegEnumValueW(key_.get(), index, name, units, nullptr, nullptr, nullptr, nullptr);
    });
}

Result<std::vector<std::string>> RegKey::subkeyNames() const {
    return namesOf(kMaxKeyNameUnits, [&](DWORD index, wchar_t* name, DWORD* units) {
        return RegEnumKeyExW(key_.get(), index, name, units, nullptr, nullptr, nullptr, nullptr);
    });
}

}  // namespace qo
