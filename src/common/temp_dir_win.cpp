#include <windows.h>

#include "common/grow_to_fit.h"
#include "common/temp_dir.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {

Result<std::string> temporaryDirectory() {
    // The length without the NUL when the path fits, else the units needed.
    const auto ask = [](std::wstring& buffer) -> Result<Fill> {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) return lastSystemError();
        return Fill{.fits = length < buffer.size(), .size = length};
    };
    QO_ASSIGN_OR_RETURN(const std::wstring dir, growToFit<std::wstring>(MAX_PATH + 1, ask));
    return fromWide(dir);
}

}  // namespace qo
