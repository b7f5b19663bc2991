// The installed updater of the end-to-end tests: it replaces nothing and
// only leaves "updater-ran.txt" beside itself: its command line, then each
// file of the update directory as it found it, one "path size" a line
// (paths relative to the install directory, with backslashes), so that a
// test sees that the agent started it and what it handed over.
#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "common/wide.h"
#include "common/win_handles.h"

namespace {

namespace fs = std::filesystem;

std::wstring ownDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return L"";
    path.resize(path.rfind(L'\\', length) + 1);
    return path;
}

std::string updateListing(const fs::path& installDir) {
    std::string listing;
    std::error_code error;
    for (fs::recursive_directory_iterator it(installDir / "update", error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file()) continue;
        listing += qo::fromWide(it->path().lexically_relative(installDir).wstring()) + " " +
                   std::to_string(it->file_size()) + "\n";
    }
    return listing;
}

}  // namespace

int wmain() {
    const std::wstring directory = ownDirectory();
    if (directory.empty()) return 1;
    const std::string record = qo::fromWide(GetCommandLineW()) + "\n" + updateListing(directory);
    // Written aside and moved in, so that a reader never sees half of it.
    const std::wstring partial = directory + L"updater-ran.partial";
    {
        const qo::UniqueFileHandle file(CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return 1;
        DWORD written = 0;
        if (!WriteFile(file.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr) ||
            written != record.size()) {
            return 1;
        }
    }
    return MoveFileExW(partial.c_str(), (directory + L"updater-ran.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
