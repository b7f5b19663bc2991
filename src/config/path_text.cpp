/*
 * Cleans, joins and cuts Windows paths purely as text, without asking the file system. A path is
 * seen as a volume ("C:" or "\\host\share"), an optional root separator and components.
 * volumeNameLength() finds where the volume ends, so that cleaning and cutting leave it whole, and
 * joinPath() and parentDir() get their results through cleanPath().
 */
#include "config/path_text.h"

#include <vector>

namespace qo::config {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

size_t nextSeparator(std::string_view path, size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
}

// "C:" or "\\host\share" at the start of the path; 0 when there is none.
size_t volumeNameLength(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
    if (path.size() < 3 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2])) return 0;
    // For "\\host\share\x" the host ends at 6, the share begins at 7 and the result is 12. A
    // missing share gives 0, and the text is then treated as an ordinary rooted path.
    const size_t hostEnd = nextSeparator(path, 2);
    if (hostEnd + 1 >= path.size() || isSeparator(path[hostEnd + 1])) return 0;
    return nextSeparator(path, hostEnd + 1);
}

std::string withBackslashes(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return out;
}

}  // namespace

std::string cleanPath(std::string_view path) {
    const size_t volumeLength = volumeNameLength(path);
    const std::string volume = withBackslashes(path.substr(0, volumeLength));
    const std::string_view rest = path.substr(volumeLength);
    const bool rooted = !rest.empty() && isSeparator(rest.front());

    std::vector<std::string_view> parts;
    for (size_t start = 0; start < rest.size();) {
        const size_t end = nextSeparator(rest, start);
        const std::string_view part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        // "a\..\..\b" pushes "a", pops it, keeps the second ".." and ends as "..\b". Under a root
        // that ".." is dropped, since nothing lies above it.
        if (part != "..") {
            parts.push_back(part);
        } else if (!parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (!rooted) {
            parts.push_back(part);
        }
    }

    std::string out = volume;
    if (rooted) out += '\\';
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '\\';
        out += parts[i];
    }
    // "C:" alone means the current directory of drive C, not its root.
    if (!rooted && parts.empty() && volume.size() <= 2) out += '.';
    return out;
}

std::string joinPath(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (const std::string_view part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '\\';
        joined += part;
    }
    // cleanPath("") would give ".", so an empty join is answered here.
    return joined.empty() ? std::string() : cleanPath(joined);
}

std::string parentDir(std::string_view path) {
    const size_t volumeLength = volumeNameLength(path);
    size_t end = path.size();
    while (end > volumeLength && !isSeparator(path[end - 1])) --end;
    const std::string dir = cleanPath(path.substr(volumeLength, end - volumeLength));
    // An empty rest cleans to ".", which must not be glued to a share's name; after a drive it
    // stays, as "C:.".
    if (dir == "." && volumeLength > 2) return withBackslashes(path.substr(0, volumeLength));
    return withBackslashes(path.substr(0, volumeLength)) + dir;
}

bool hasExtension(std::string_view path) {
    // Stops at the last separator, so the dot in "C:\v1.2\tool" does not count.
    for (size_t i = path.size(); i > 0 && !isSeparator(path[i - 1]); --i) {
        if (path[i - 1] == '.') return true;
    }
    return false;
}

}  // namespace qo::config
