#include "support/bin_dir.h"

#include <cstdlib>
#include <string>

#include "common/wide.h"

namespace qo::testing {

Result<std::filesystem::path> binDir() {
    const wchar_t* value = _wgetenv(L"QO_BIN_DIR");
    if (value == nullptr || *value == L'\0') return Error("QO_BIN_DIR is not set");
    return fromUnixPath(value);
}

std::filesystem::path fromUnixPath(std::wstring path) {
    if (path.empty() || path.front() != L'/') return path;
    // Wine maps the Unix root to drive Z: in every prefix.
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return L"Z:" + path;
}

}  // namespace qo::testing
