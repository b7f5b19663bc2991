#include <windows.h>

#include <string>

#include "common/grow_to_fit.h"
#include "common/wide.h"
#include "common/windows_error.h"
#include "config/exe_path.h"

namespace qo::config {
namespace {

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

}  // namespace

Result<std::string> getExePath() {
    // Read here rather than by CommandLineToArgvW: shell32 alone would load
    // a dozen more system libraries into every agent process.
    Result<std::string> startedAs = programOfCommandLine(fromWide(GetCommandLineW()));
    if (!startedAs) return startedAs;
    SystemFileLookup files;
    return findExePath(*startedAs, files);
}

}  // namespace qo::config
