#include <windows.h>

#include "common/system_library.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {

void SystemLibrary::freeModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

Result<SystemLibrary> SystemLibrary::load(const std::string& name) {
    HMODULE module = LoadLibraryExW(toWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return Error::wrap("Could not load " + name, lastSystemError());
    return SystemLibrary(name, module);
}

Result<void (*)()> SystemLibrary::exported(const std::string& name) const {
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(module_.get()), name.c_str());
    if (address == nullptr) return Error::wrap("Could not find " + name + " in " + name_, lastSystemError());
    return reinterpret_cast<void (*)()>(address);
}

}  // namespace qo
