#include "config/exe_path.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qo::config {
namespace {

constexpr const char* kCurrentDir = R"(C:\cwd)";

// A file system of a few entries below C:\cwd; every other path is missing.
class FakeFiles final : public FileLookup {
public:
    explicit FakeFiles(std::map<std::string, EntryType> entries) : entries_(std::move(entries)) {}

    Result<std::string> fullPath(const std::string& path) override {
        if (path.empty()) return Error("The filename, directory name, or volume label syntax is incorrect.");
        if (path.size() > 1 && path[1] == ':') return path;
        return std::string(kCurrentDir) + "\\" + (path.rfind(".\\", 0) == 0 ? path.substr(2) : path);
    }

    Result<EntryType> entryAt(const std::string& path) override {
        looked.push_back(path);
        const auto found = entries_.find(path);
        if (found == entries_.end()) return Error("The system cannot find the file specified.");
        return found->second;
    }

    std::vector<std::string> looked;

private:
    std::map<std::string, EntryType> entries_;
};

TEST(ExePath, FollowsTheStartedPathThenTheExeRetry) {
    using enum EntryType;
    struct Case {
        const char* name;
        std::string startedAs;
        std::map<std::string, EntryType> entries;
        std::optional<std::string> path;
        std::string error;
    };
    const Case cases[] = {
        {"absolute path of a file",
         R"(C:\Program Files\X\svc.exe)",
         {{R"(C:\Program Files\X\svc.exe)", File}},
         R"(C:\Program Files\X\svc.exe)",
         ""},
        {"relative path made absolute", R"(.\svc.exe)", {{R"(C:\cwd\svc.exe)", File}}, R"(C:\cwd\svc.exe)", ""},
        {"no extension, found with .exe", "svc", {{R"(C:\cwd\svc.exe)", File}}, R"(C:\cwd\svc.exe)", ""},
        {"file without extension taken as it is", "svc", {{R"(C:\cwd\svc)", File}, {R"(C:\cwd\svc.exe)", File}},
         R"(C:\cwd\svc)", ""},
        {"directory in the way, found with .exe", "svc",
         {{R"(C:\cwd\svc)", Directory}, {R"(C:\cwd\svc.exe)", File}}, R"(C:\cwd\svc.exe)", ""},
        {"directory, nothing with .exe", "svc", {{R"(C:\cwd\svc)", Directory}}, std::nullopt,
         R"(C:\cwd\svc is directory)"},
        {"nothing, a directory with .exe", "svc", {{R"(C:\cwd\svc.exe)", Directory}}, std::nullopt,
         R"(C:\cwd\svc.exe is directory)"},
        {"directory with an extension is not retried", "svc.d",
         {{R"(C:\cwd\svc.d)", Directory}, {R"(C:\cwd\svc.d.exe)", File}}, std::nullopt,
         R"(C:\cwd\svc.d is directory)"},
        {"nothing at all", "svc", {}, std::nullopt, "The system cannot find the file specified."},
        {"path that cannot be made absolute", "", {}, std::nullopt,
         "The filename, directory name, or volume label syntax is incorrect."},
    };
    for (const auto& c : cases) {
        FakeFiles files(c.entries);
        const Result<std::string> path = findExePath(c.startedAs, files);
        if (c.path) {
            ASSERT_TRUE(path.ok()) << c.name << ": " << path.error().message();
            EXPECT_EQ(*path, *c.path) << c.name;
        } else {
            ASSERT_FALSE(path.ok()) << c.name << ": " << *path;
            EXPECT_EQ(path.error().message(), c.error) << c.name;
        }
    }
}

TEST(ExePath, DoesNotRetryWhenTheStartedPathHasAnExtension) {
    FakeFiles files({});
    EXPECT_FALSE(findExePath(R"(C:\X\svc.exe)", files).ok());
    EXPECT_EQ(files.looked, std::vector<std::string>{R"(C:\X\svc.exe)"});
}

}  // namespace
}  // namespace qo::config
