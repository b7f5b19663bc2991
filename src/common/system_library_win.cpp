/*
 * Loads a DLL and looks up its exports, turning each failure into an error that names the library.
 * The module is released with its SystemLibrary, so function pointers taken from it must not be
 * called afterwards.
 */
#include "common/system_library.h"
#include "common/wide.h"
#include "common/windows_error.h"

namespace qo {

Result<SystemLibrary> SystemLibrary::load(const std::string& name) {
    UniqueModule module(LoadLibraryExW(toWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) return Error::wrap("Could not load " + name, lastSystemError());
    return SystemLibrary(name, std::move(module));
}

Result<void (*)()> SystemLibrary::exported(const std::string& name) const {
    const FARPROC address = GetProcAddress(module_.get(), name.c_str());
    if (address == nullptr) return Error::wrap("Could not find " + name + " in " + name_, lastSystemError());
    return reinterpret_cast<void (*)()>(address);
}

}  // namespace qo
