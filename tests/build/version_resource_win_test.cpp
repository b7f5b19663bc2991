// The version resource of every program built from the agent's and the
// updater's mains, read back as Windows tools read it (GetFileVersionInfoW,
// VerQueryValueW): the running version must be visible on the machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/wide.h"
#include "config/product.h"
#include "support/bin_dir.h"
#include "support/result_matchers.h"

namespace {

using qo::testing::IsOk;

// Each name becomes a key of `VersionResource::strings`, which the test compares as a whole, so a
// name added here needs an expected value there.
constexpr const char* kStringNames[] = {"CompanyName",      "FileDescription", "FileVersion",   "InternalName",
                                        "OriginalFilename", "ProductName",     "ProductVersion"};

// Laid over the raw translation table by a cast, so the two WORDs must keep this order and nothing
// may be added.
struct Translation {
    WORD language;
    WORD codePage;
    bool operator==(const Translation&) const = default;
};

// What `readVersionResource` found in one program; a failed read may leave it partly filled.
struct VersionResource {
    std::string fileVersion;     // the binary version, "a.b.c.d"
    std::string productVersion;  // likewise
    DWORD fileType = 0;
    std::vector<Translation> translations;
    std::map<std::string, std::string> strings;  // a missing one as "(missing)"
};

std::string dotted(DWORD most, DWORD least) {
    char text[32];
    std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(most)),
                  static_cast<unsigned long>(LOWORD(most)), static_cast<unsigned long>(HIWORD(least)),
                  static_cast<unsigned long>(LOWORD(least)));
    return text;
}

// The version text as the binary version shows it: four numbers.
std::string fourNumbers(std::string version) {
    while (std::count(version.begin(), version.end(), '.') < 3) version += ".0";
    return version;
}

::testing::AssertionResult readVersionResource(const std::filesystem::path& program, VersionResource& out) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return ::testing::AssertionFailure() << "no version resource, error " << GetLastError();
    // `VerQueryValueW` returns pointers into this block, so it must live until everything wanted
    // has been copied into `out`.
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data())) {
        return ::testing::AssertionFailure() << "GetFileVersionInfoW failed with " << GetLastError();
    }

    void* found = nullptr;
    UINT length = 0;
    // The query for a lone backslash yields the fixed, binary part of the resource, whose length
    // is in bytes.
    if (!VerQueryValueW(block.data(), L"\\", &found, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return ::testing::AssertionFailure() << "no fixed file information";
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
    if (fixed->dwSignature != VS_FFI_SIGNATURE) return ::testing::AssertionFailure() << "bad fixed signature";
    out.fileVersion = dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    out.productVersion = dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    out.fileType = fixed->dwFileType;

    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &found, &length)) {
        return ::testing::AssertionFailure() << "no translation table";
    }
    const auto* translations = static_cast<const Translation*>(found);
    // The length is in bytes here too: 8 bytes make two translations of 4 bytes each.
    out.translations.assign(translations, translations + length / sizeof(Translation));
    if (out.translations.empty()) return ::testing::AssertionFailure() << "empty translation table";

    // The strings of the first translation, as Explorer shows them.
    wchar_t prefix[64];
    // The string table is named by language and code page in four hex digits each: 0x0409 and 1200
    // give "040904b0".
    std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", out.translations[0].language,
                  out.translations[0].codePage);
    for (const char* name : kStringNames) {
        const std::wstring query = prefix + qo::toWide(name);
        // For a string the length counts characters, and 0 means that there is no value.
        if (VerQueryValueW(block.data(), query.c_str(), &found, &length) && length > 0) {
            out.strings[name] = qo::fromWide(static_cast<const wchar_t*>(found));
        } else {
            // Stored rather than left out, so that a failed comparison shows the absent name
            // beside its expected value.
            out.strings[name] = "(missing)";
        }
    }
    return ::testing::AssertionSuccess();
}

// A built program and what its resource must say; `fileName` is the expected original name, stated
// apart from `path`, whose last part may differ.
struct Program {
    std::filesystem::path path;
    std::string version;
    std::string fileName;
    std::string description;
};

std::vector<Program> programs(const std::filesystem::path& bin) {
    std::vector<Program> all = {
        {bin / "quorvane-orchestrator-service.exe", QO_TEST_APP_VERSION, "quorvane-orchestrator-service.exe",
         "Quorvane Orchestrator service"},
        {bin / "quorvane-orchestrator-updater.exe", QO_TEST_APP_VERSION, "quorvane-orchestrator-updater.exe",
         "Quorvane Orchestrator updater"},
    };
#ifdef QO_TEST_NEXT_VERSION_AGENT
    // The self-update tests install it as the agent: it must carry its own version.
    all.push_back({qo::testing::fromUnixPath(qo::toWide(QO_TEST_NEXT_VERSION_AGENT)), QO_TEST_NEXT_APP_VERSION,
                   "quorvane-orchestrator-service.exe", "Quorvane Orchestrator service"});
    // The guard tests only the agent's macro, so a build that defines it must define the others
    // used in this block as well.
    all.push_back({qo::testing::fromUnixPath(qo::toWide(QO_TEST_SHORT_WAITS_UPDATER)), QO_TEST_APP_VERSION,
                   "quorvane-orchestrator-updater.exe", "Quorvane Orchestrator updater"});
#endif
    return all;
}

TEST(VersionResource, EveryProgramCarriesItsVersionAndTheProductsNames) {
    const auto bin = qo::testing::binDir();
    // A fatal check, because `*bin` is dereferenced next.
    ASSERT_THAT(bin, IsOk());
    for (const Program& program : programs(*bin)) {
        SCOPED_TRACE(program.path.string());
        VersionResource found;
        const ::testing::AssertionResult read = readVersionResource(program.path, found);
        EXPECT_TRUE(read);
        // Moves on to the next program instead of ending the test, so one unreadable resource does
        // not hide the results of the others.
        if (!read) continue;
        // The binary version always has four numbers, so the expected text is padded; the strings
        // below must match the version as it is written.
        EXPECT_EQ(found.fileVersion, fourNumbers(program.version));
        EXPECT_EQ(found.productVersion, fourNumbers(program.version));
        EXPECT_EQ(found.fileType, static_cast<DWORD>(VFT_APP));
        // Exactly one translation: US English with code page 1200, which is UTF-16.
        EXPECT_EQ(found.translations, (std::vector<Translation>{{0x0409, 1200}}));
        // Drops the four characters of ".exe".
        const std::string internalName = program.fileName.substr(0, program.fileName.size() - 4);
        // Comparing the whole map checks all seven strings at once, and a "(missing)" fails like
        // any other wrong value.
        EXPECT_EQ(found.strings, (std::map<std::string, std::string>{
                                     {"CompanyName", std::string(qo::config::kCompanyName)},
                                     {"FileDescription", program.description},
                                     {"FileVersion", program.version},
                                     {"InternalName", internalName},
                                     {"OriginalFilename", program.fileName},
                                     {"ProductName", std::string(qo::config::kProductName)},
                                     {"ProductVersion", program.version},
                                 }));
    }
}

}  // namespace
