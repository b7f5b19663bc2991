/*
 * Reads installer properties and writes log lines through the session handle passed in.
 */
#include <windows.h>

#include "common/wide.h"
#include "msi_session_win.h"

namespace qo::packaging {

std::wstring msiProperty(MSIHANDLE install, const wchar_t* name) {
    DWORD size = 0;
    wchar_t empty[1] = L"";
    if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
    std::wstring value(size + 1, L'\0');
    // The first call reports the length without the terminator, while the second needs room for
    // it: for "abc", 3 comes back, 4 goes in, and 3 returns for the resize.
    ++size;
    if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
    value.resize(size);
    return value;
}

void msiLog(MSIHANDLE install, const std::string& text) {
    const UniqueMsiHandle record(MsiCreateRecord(1));
    if (!record) return;
    MsiRecordSetStringW(record.get(), 0, toWide(text).c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
}

}  // namespace qo::packaging
