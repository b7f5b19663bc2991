#include "support/mock_world_win.h"

#include <cstdlib>
#include <fstream>

#include "common/wide.h"
#include "config/paths.h"
#include "support/bin_dir.h"

namespace qo::testing {
namespace {

namespace fs = std::filesystem;

Result<std::wstring> environmentValue(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    // A variable set to nothing counts as unset, so an empty string never goes on as a directory
    // or a name.
    if (value == nullptr || *value == L'\0') {
        return Error(fromWide(name) + " is not set: run inside tests/support/mock_world.py");
    }
    return std::wstring(value);
}

Outcome writeFile(const fs::path& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    // Closing flushes the buffered data, so the check below sees a failed flush as well as a
    // failed open or write.
    out.close();
    if (!out) return Error("cannot write " + path.string());
    return {};
}

}  // namespace

Result<MockServerFiles> mockServer() {
    QO_ASSIGN_OR_RETURN(const std::wstring dir, environmentValue(L"QO_MOCK_WORLD"));
    return MockServerFiles(fromUnixPath(dir));
}

Result<std::string> mockServerName() {
    QO_ASSIGN_OR_RETURN(const std::wstring name, environmentValue(L"QO_MOCK_SERVER_NAME"));
    return fromWide(name);
}

Outcome setEventLogChannels(const std::vector<std::string>& channels) {
    QO_ASSIGN_OR_RETURN(const std::wstring list, environmentValue(L"QO_FAKE_WEVTAPI_CHANNELS"));
    std::string lines;
    // Each path ends in a newline, the last one too: {"System", "Application"} becomes
    // "System\nApplication\n", and an empty list leaves an empty file.
    for (const std::string& channel : channels) lines += channel + "\n";
    return writeFile(fromUnixPath(list), lines);
}

Result<fs::path> beatsExe(const std::string& beatsType) {
    QO_ASSIGN_OR_RETURN(const std::string path, config::InstallLayout().GetBeatsExePath(beatsType));
    return fs::path(toWide(path));
}

Outcome setBeatsBehaviour(const std::string& beatsType, const std::string& lines) {
    QO_ASSIGN_OR_RETURN(const fs::path exe, beatsExe(beatsType));
    // The file sits beside the executable: for a type "x", x.exe gives x.behaviour. The extension
    // is replaced on a copy because exe is const.
    return writeFile(fs::path(exe).replace_extension(".behaviour"), lines);
}

}  // namespace qo::testing
