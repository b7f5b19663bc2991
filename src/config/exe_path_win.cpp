#include <windows.h>
#include <shellapi.h>

#include <string>

#include "common/grow_to_fit.h"
#include "common/win_handles.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "config/exe_path.h"

namespace qo::config {
namespace {

using UniqueArgv = UniqueLocalMemory<wchar_t*>;

class SystemFileLookup final : public FileLookup {
public:
    Result<std::string> fullPath(const std::string& path) override {
        const std::wstring widePath = toWide(path);
        // The length without the NUL when the path fits, else the units needed.
        const auto ask = [&](std::wstring& buffer) -> Result<Fill> {
            const DWORD length =
                GetFullPathNameW(widePath.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
            if (length == 0) return lastSystemError();
            return Fill{.fits = length < buffer.size(), .size = length};
        };
        QO_ASSIGN_OR_RETURN(const std::wstring fullPath, growToFit<std::wstring>(MAX_PATH, ask));
        return fromWide(fullPath);
    }

    Result<EntryType> entryAt(const std::string& path) override {
        const DWORD attributes = GetFileAttributesW(toWide(path).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return lastSystemError();
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::Directory : EntryType::File;
    }
};

Result<std::string> firstArgument() {
    int count = 0;
    const UniqueArgv argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv) return lastSystemError();
    if (count < 1) return Error("The command line has no program path");
    return fromWide(argv.get()[0]);
}

}  // namespace

Result<std::string> getExePath() {
    Result<std::string> startedAs = firstArgument();
    if (!startedAs) return startedAs;
    SystemFileLookup files;
    return findExePath(*startedAs, files);
}

}  // namespace qo::config
