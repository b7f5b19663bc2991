// Windows path texts handled as text: joined with backslashes and cleaned,
// so that every path handed out has no doubled separator and no "." or ".."
// component.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qo::config {

// The shortest equivalent path: '/' becomes '\', doubled separators and "."
// go, ".." removes the component before it (never the volume or the root).
std::string cleanPath(std::string_view path);

// The non-empty parts joined with '\', cleaned.
std::string joinPath(std::initializer_list<std::string_view> parts);

// Everything before the last separator, cleaned.
std::string parentDir(std::string_view path);

// Whether the last component has a dot in it.
bool hasExtension(std::string_view path);

}  // namespace qo::config
