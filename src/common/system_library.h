// A system DLL bound by name at run time, loaded from System32 only and never
// through the search path, so no file planted beside the program is taken.
// Windows build only.
#pragma once

#include <string>
#include <utility>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo {

class SystemLibrary {
public:
    // Failure: "Could not load <name>: <system message>".
    static Result<SystemLibrary> load(const std::string& name);

    // The exported function `name` as a pointer of type Fn (which must match
    // its real signature). Failure: "Could not find <name> in <library>: ...".
    template <class Fn>
    Result<Fn> function(const std::string& name) const {
        Result<void (*)()> address = exported(name);
        if (!address) return std::move(address).error();
        return reinterpret_cast<Fn>(*address);
    }

private:
    SystemLibrary(std::string name, UniqueModule module) : name_(std::move(name)), module_(std::move(module)) {}
    Result<void (*)()> exported(const std::string& name) const;

    std::string name_;
    UniqueModule module_;
};

}  // namespace qo
