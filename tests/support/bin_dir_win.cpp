#include "support/bin_dir.h"

#include <cstdlib>
#include <string>

#include "common/wide.h"

namespace qo::testing {

Result<std::filesystem::path> binDir() {
    const wchar_t* value = _wgetenv(L"QO_BIN_DIR");
    if (value == nullptr || *value == L'\0') return Error("QO_BIN_DIR is not set");
    std::wstring dir = value;
    if (dir.front() == L'/') {
        // Wine maps the Unix root to drive Z: in every prefix.
        for (wchar_t& c : dir) {
            if (c == L'/') c = L'\\';
        }
        dir = L"Z:" + dir;
    }
    return std::filesystem::path(dir);
}

}  // namespace qo::testing
