// What the installer's custom actions ask of the running installation: its
// properties, and lines in its log.
#pragma once

#include <string>

#include "common/win_handles.h"

namespace qo::packaging {

// The property's value; empty when it is not set or cannot be read.
std::wstring msiProperty(MSIHANDLE install, const wchar_t* name);

void msiLog(MSIHANDLE install, const std::string& text);

}  // namespace qo::packaging
