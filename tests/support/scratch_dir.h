// A fresh directory for one test, removed with everything in it afterwards.
// Paths cross into the code under test as UTF-8 text.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace qo::testing {

// In C++20 u8string() yields char8_t, so the units are copied one by one into a plain string;
// their values stay the same.
inline std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The detour through u8string marks the text as UTF-8; on Windows a path built from a plain
// std::string is read in the narrow code page instead.
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Binary mode keeps CR LF pairs and 0x1A bytes as they are on Windows. A file that cannot be
// opened reads as an empty string.
inline std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ScratchDir {
public:
    ScratchDir() {
        // Shared by every ScratchDir in the process, so directories made at once on several
        // threads differ in the last number, while the random salt separates test processes
        // running side by side.
        static std::atomic<unsigned> counter{0};
        const unsigned salt = std::random_device{}();
        path_ = std::filesystem::temp_directory_path() /
                ("qo-test-" + std::to_string(salt) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing, since an exception
        // leaving a destructor would end the test program.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would name the same directory, and the first of the two destroyed would delete it
    // under the other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // An absolute name replaces path_ under the rules of filesystem::path, so pass relative names
    // to stay inside the directory.
    std::filesystem::path operator/(const std::string& utf8Name) const { return path_ / pathFromUtf8(utf8Name); }

private:
    std::filesystem::path path_;
};

}  // namespace qo::testing
