#include <windows.h>

#include "common/file_identity.h"

#include <string>

#include "common/long_path_win.h"
#include "common/win_handles.h"
#include "common/windows_error.h"

namespace qo {
namespace {

std::uint64_t joined(DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; }

class SystemFileIdentities final : public FileIdentities {
public:
    Result<FileIdentity> identify(const std::string& path) override {
        // CreateFileW would stop at the NUL and open another file.
        if (path.find('\0') != std::string::npos) return Error("the path contains a NUL character");
        QO_ASSIGN_OR_RETURN(const std::wstring wide, longPath(path));
        // No access asked: the attributes are readable even while another
        // process holds the file open for writing only.
        UniqueFileHandle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return lastSystemError();
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(file.get(), &info)) return lastSystemError();
        return FileIdentity{
            .volumeSerial = info.dwVolumeSerialNumber,
            .fileIndex = joined(info.nFileIndexHigh, info.nFileIndexLow),
            .size = joined(info.nFileSizeHigh, info.nFileSizeLow),
            .lastWriteTime = joined(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime),
        };
    }
};

}  // namespace

FileIdentities& systemFileIdentities() {
    static FileIdentities* const identities = new SystemFileIdentities();
    return *identities;
}

}  // namespace qo
