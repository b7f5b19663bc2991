/*
 * Tests how the path of the running program is found, without touching a disk.
 * programOfCommandLine cuts the program out of a command line, and findExePath makes such a path
 * absolute and looks it up, trying again with ".exe" where that applies. The lookups go to a fake
 * file system that holds a few entries and records what it was asked.
 */
#include "config/exe_path.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo::config {
namespace {

constexpr const char* kCurrentDir = R"(C:\cwd)";

// A file system of a few entries below C:\cwd; every other path is missing.
class FakeFiles final : public FileLookup {
public:
    // Keys must be full paths written exactly as fullPath returns them, since entries are found by
    // comparing text.
    explicit FakeFiles(std::map<std::string, EntryType> entries) : entries_(std::move(entries)) {}

    // Covers as much of Windows' rules as the cases need: empty text fails, a path with a drive is
    // returned as it is, and the rest goes below C:\cwd without a leading ".\". So ".\svc.exe"
    // becomes C:\cwd\svc.exe. Dot-dot is not resolved.
    Result<std::string> fullPath(const std::string& path) override {
        if (path.empty()) return Error("The filename, directory name, or volume label syntax is incorrect.");
        if (path.size() > 1 && path[1] == ':') return path;
        return std::string(kCurrentDir) + "\\" + (path.rfind(".\\", 0) == 0 ? path.substr(2) : path);
    }

    Result<EntryType> entryAt(const std::string& path) override {
        // Recorded before the search, so failed lookups are in the list too.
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
    // A file under the plain name wins over one with ".exe"; a directory or nothing there leads to
    // the retry, unless the name has an extension. The errors tell which lookup is reported: with
    // a directory at C:\cwd\svc and nothing at svc.exe, the directory is named and not the failed
    // retry, while a directory found by the retry is named with its ".exe".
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
        // A row with a path expects success; one without expects the error text, which is unused
        // in the other rows.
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
    // The list must hold this one path: the result alone would be the same failure if svc.exe.exe
    // had been tried as well.
    EXPECT_EQ(files.looked, std::vector<std::string>{R"(C:\X\svc.exe)"});
}

TEST(ExePath, ReadsTheProgramOfACommandLineAsWindowsDoes) {
    struct Case {
        const char* name;
        std::string_view commandLine;
        std::optional<std::string> program;
    };
    // An opening quote makes the program run to the next quote, whatever stands between or
    // follows; a backslash does not escape that quote, so "C:\X\\" keeps both backslashes. Without
    // an opening quote it ends at the first blank or tab, and quotes further in are ordinary
    // characters. A leading blank therefore ends the program before it begins.
    const Case cases[] = {
        {"quoted, blanks inside", R"("C:\Program Files\X\svc.exe" start)", R"(C:\Program Files\X\svc.exe)"},
        {"quoted, the rest glued on", R"("C:\X\svc.exe"start)", R"(C:\X\svc.exe)"},
        {"quoted, backslashes before the quote as they are", R"("C:\X\\" a)", R"(C:\X\\)"},
        {"quote never closed", R"("C:\X\svc.exe start)", R"(C:\X\svc.exe start)"},
        {"unquoted, up to a blank", R"(C:\X\svc.exe start "a b")", R"(C:\X\svc.exe)"},
        {"unquoted, up to a tab", "C:\\X\\svc.exe\tstart", R"(C:\X\svc.exe)"},
        {"unquoted, a quote inside kept", R"(C:\a"b c)", R"(C:\a"b)"},
        {"the program alone", "svc", "svc"},
        {"empty", "", std::nullopt},
        {"empty quotes", R"("" start)", std::nullopt},
        {"leading blank", " svc.exe", std::nullopt},
    };
    for (const auto& c : cases) {
        const Result<std::string> program = programOfCommandLine(c.commandLine);
        if (c.program) {
            ASSERT_TRUE(program.ok()) << c.name << ": " << program.error().message();
            EXPECT_EQ(*program, *c.program) << c.name;
        } else {
            ASSERT_FALSE(program.ok()) << c.name << ": " << *program;
            // Empty text, empty quotes and a leading blank all come to an empty program and share
            // this error.
            EXPECT_EQ(program.error().message(), "The command line has no program path") << c.name;
        }
    }
}

}  // namespace
}  // namespace qo::config
