// The files of the HTTPS test world (tests/support/https_world.py) as seen
// from a Wine test program: the servers' records and answer scripts.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace qo::client::testing {

inline std::string worldPath(const std::string& name) {
    const char* dir = std::getenv("QO_HTTPS_WORLD");
    return std::string("Z:") + (dir != nullptr ? dir : "/nonexistent") + "/" + name;
}

inline std::string readWorldFile(const std::string& name) {
    std::ifstream in(worldPath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The answer the servers give to requests for /case/NAME.
inline void writeAnswer(const std::string& caseName, const std::string& json) {
    std::ofstream(worldPath(caseName + ".answer"), std::ios::binary) << json;
}

}  // namespace qo::client::testing
