/*
 * Runs extractArchive on ZIP archives built in memory and checks what reaches the target, in what
 * order, and which error ends the run. buildZip makes the archive from entry specs whose fields
 * can be set to false values, and RecordingTarget logs directories and files and can refuse them
 * or run out of space. An error has two layers: a fixed message for the step that failed and,
 * behind it, a cause that causeOf reads. Faults found on opening and broken bounds leave the
 * target untouched, while a fault in one entry leaves the earlier entries written.
 */
#include "ziputils/extract_archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "support/result_matchers.h"
#include "unit/ziputils/recording_target.h"
#include "unit/ziputils/zip_builder.h"
#include "ziputils/errors.h"

namespace qo::ziputils {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::IsOk;
using testing::ArchiveSpec;
using testing::buildZip;
using testing::EntrySpec;
using testing::RecordingTarget;

constexpr const char* kDestination = "C:\\Q\\update";
// These four messages name the failed step only; the detail is in the error's cause.
constexpr const char* kInvalidPath = "Could extract update zip: invalid file path";
constexpr const char* kInsufficientPermissions = "Could extract update zip: insufficient permissions";
constexpr const char* kNotInArchive = "Could extract update zip: file not in archive";
constexpr const char* kCanNotBeCopied = "Could extract update zip: file can not be copied from archive";

// Large and varied enough to take several read and inflate pieces.
std::string sampleContent(std::size_t length) {
    std::string content;
    // The number runs through (i * 7919) % 10007, giving 0, 7919, 5831 and so on. Both factors are
    // prime, so it does not repeat for 10007 lines, and the same length gives the same text at
    // each call.
    for (std::size_t i = 0; content.size() < length; ++i) content += "line " + std::to_string(i * 7919 % 10007) + "\n";
    // The loop stops after a whole line and may overshoot, so the text is cut to the exact length.
    content.resize(length);
    return content;
}

Outcome extract(const std::string& bytes, RecordingTarget& target) {
    MemoryByteSource source(bytes);
    return extractArchive(source, kDestination, target);
}

std::string causeOf(const Outcome& outcome) {
    // Success and an error without a cause both give an empty string, so the outcome itself must
    // be checked separately.
    if (outcome.ok() || outcome.error().cause() == nullptr) return "";
    return outcome.error().cause()->message();
}

TEST(ExtractArchive, ADirectoryEntryThenItsFilesStoredAndDeflated) {
    const std::string service = sampleContent(300000);
    const std::string updater = sampleContent(1000);
    // The upper 16 bits of the external attributes carry a Unix mode, here a directory with 0755.
    const std::string bytes = buildZip({.entries = {
        {.name = "orchestrator/", .externalAttributes = 0040755u << 16},
        {.name = "orchestrator/quorvane-orchestrator-service.exe", .data = service, .method = 8},
        {.name = "orchestrator/quorvane-orchestrator-updater.exe", .data = updater, .method = 0},
        {.name = "orchestrator/empty.txt", .data = "", .method = 0},
        {.name = "orchestrator/empty-deflated.txt", .data = "", .method = 8},
    }});
    RecordingTarget target;

    ASSERT_THAT(extract(bytes, target), IsOk());

    // Each file asks for its parent first, even when it was made before. That is why one directory
    // shows up five times: once for its own entry and once for each of the four files.
    EXPECT_THAT(target.log, ElementsAre("mkdir C:\\Q\\update\\orchestrator", "mkdir C:\\Q\\update\\orchestrator",
                                        "create C:\\Q\\update\\orchestrator\\quorvane-orchestrator-service.exe",
                                        "mkdir C:\\Q\\update\\orchestrator",
                                        "create C:\\Q\\update\\orchestrator\\quorvane-orchestrator-updater.exe",
                                        "mkdir C:\\Q\\update\\orchestrator",
                                        "create C:\\Q\\update\\orchestrator\\empty.txt",
                                        "mkdir C:\\Q\\update\\orchestrator",
                                        "create C:\\Q\\update\\orchestrator\\empty-deflated.txt"));
    EXPECT_EQ(target.files["C:\\Q\\update\\orchestrator\\quorvane-orchestrator-service.exe"].content, service);
    EXPECT_EQ(target.files["C:\\Q\\update\\orchestrator\\quorvane-orchestrator-updater.exe"].content, updater);
    EXPECT_EQ(target.files["C:\\Q\\update\\orchestrator\\empty.txt"].content, "");
    for (const auto& [path, file] : target.files) {
        EXPECT_TRUE(file.closed) << path;
        EXPECT_FALSE(file.readOnly) << path;
    }
}

TEST(ExtractArchive, NestedFilesWithoutDirectoryEntriesGetTheirParentsAndReadOnlyIsPassedOn) {
    // Mode 0100444 is a regular file without any write bit, which must reach the target as
    // readOnly.
    const std::string bytes = buildZip({.entries = {
        {.name = "a/b/c/deep.txt", .data = "deep"},
        {.name = "ro.txt", .data = "read only", .externalAttributes = 0100444u << 16},
    }});
    RecordingTarget target;

    ASSERT_THAT(extract(bytes, target), IsOk());

    // All missing parents are asked for in one call with the deepest path. A file at the top level
    // asks for the destination itself.
    EXPECT_THAT(target.log, ElementsAre("mkdir C:\\Q\\update\\a\\b\\c", "create C:\\Q\\update\\a\\b\\c\\deep.txt",
                                        "mkdir C:\\Q\\update", "create C:\\Q\\update\\ro.txt"));
    EXPECT_FALSE(target.files["C:\\Q\\update\\a\\b\\c\\deep.txt"].readOnly);
    EXPECT_TRUE(target.files["C:\\Q\\update\\ro.txt"].readOnly);
    EXPECT_EQ(target.files["C:\\Q\\update\\ro.txt"].content, "read only");
}

TEST(ExtractArchive, AnArchiveThatDoesNotOpenWritesNothingAndKeepsTheReadersMessage) {
    RecordingTarget target;
    EXPECT_THAT(extract("<html>404</html>", target), HasMessage("Invalid ZIP archive: no end of central directory record"));
    // The good entry comes first and is still not written, so the encrypted one must be noticed
    // before extraction starts.
    EXPECT_THAT(extract(buildZip({.entries = {{.name = "good"}, {.name = "enc", .flags = 1}}}), target),
                HasMessage("Unsupported ZIP archive: entry enc is encrypted"));
    EXPECT_TRUE(target.log.empty());
}

struct FailingEntryCase {
    const char* name;
    // Placed third in the archive by the test, so a localHeaderOf of 1 means the good file's
    // entry.
    EntrySpec entry;
    std::string message;
    std::string cause;  // a part of the reason kept behind the message
};

void PrintTo(const FailingEntryCase& c, std::ostream* os) { *os << c.name; }

class FailingEntry : public ::testing::TestWithParam<FailingEntryCase> {};

// Two good entries come first: they stay written; the entry after the
// failing one is never reached.
TEST_P(FailingEntry, EndsTheExtractionAndKeepsWhatCameBefore) {
    const std::string bytes = buildZip({.entries = {
        {.name = "orchestrator/"},
        {.name = "orchestrator/good.exe", .data = "good"},
        GetParam().entry,
        {.name = "after.txt", .data = "never"},
    }});
    RecordingTarget target;

    const Outcome outcome = extract(bytes, target);

    EXPECT_THAT(outcome, HasMessage(GetParam().message));
    // An empty expected cause matches any text, so the path cases check the message alone.
    EXPECT_THAT(causeOf(outcome), HasSubstr(GetParam().cause));
    EXPECT_EQ(target.files["C:\\Q\\update\\orchestrator\\good.exe"].content, "good");
    // Uses count because operator[] would add the very file whose absence is checked.
    EXPECT_EQ(target.files.count("C:\\Q\\update\\after.txt"), 0u);
    for (const std::string& line : target.log) EXPECT_EQ(line.find("after"), std::string::npos) << line;
}

// The message tells where a fault is found. A bad name is refused as an invalid path, a wrong or
// overlapping local record counts as not in the archive, and faults in the data surface during the
// copy. The size is checked both ways: "abc" declared as 4 bytes is too short, and a MiB declared
// as 1000 bytes is too long. The case names become test names, so they must be unique and hold
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Entries, FailingEntry,
    ::testing::Values(
        FailingEntryCase{"DotDot", {.name = "../evil.exe", .data = "x"}, kInvalidPath, ""},
        FailingEntryCase{"DotDotInside", {.name = "orchestrator/../../evil.exe", .data = "x"}, kInvalidPath, ""},
        FailingEntryCase{"DestinationItself", {.name = "orchestrator/../"}, kInvalidPath, ""},
        FailingEntryCase{"DriveLetter", {.name = "C:/Windows/evil.exe", .data = "x"}, kInvalidPath, ""},
        FailingEntryCase{"DeviceName", {.name = "orchestrator/CON", .data = "x"}, kInvalidPath, ""},
        FailingEntryCase{"StoredCrcMismatch", {.name = "s.exe", .data = "stored", .method = 0, .crc = 1},
                         kCanNotBeCopied, "entry s.exe fails its CRC-32 check"},
        FailingEntryCase{"DeflatedCrcMismatch", {.name = "d.exe", .data = sampleContent(100000), .crc = 0xDEADBEEF},
                         kCanNotBeCopied, "entry d.exe fails its CRC-32 check"},
        FailingEntryCase{"InflatesPastItsDeclaredSize",
                         {.name = "bomb.bin", .data = std::string(1 << 20, '\0'), .uncompressedSize = 1000},
                         kCanNotBeCopied, "entry bomb.bin inflates past its declared size of 1000 bytes"},
        FailingEntryCase{"InflatesShortOfItsDeclaredSize",
                         {.name = "short.bin", .data = "abc", .uncompressedSize = 4},
                         kCanNotBeCopied, "entry short.bin holds 3 bytes, not the declared 4"},
        FailingEntryCase{"CorruptDeflateData",
                         {.name = "bad.bin", .data = sampleContent(5000), .rawData = "\xff\xff\xff"},
                         kCanNotBeCopied, "Invalid ZIP archive: entry bad.bin: deflate: invalid block type"},
        FailingEntryCase{"DeflateStreamEndsBeforeTheData",
                         {.name = "tail.bin", .data = "abc", .rawData = qo::testing::rawDeflate("abc") + "tail"},
                         kCanNotBeCopied, "data after the end of the stream"},
        FailingEntryCase{"DataEndsBeforeTheDeflateStream",
                         {.name = "cut.bin", .data = sampleContent(5000),
                          .rawData = qo::testing::rawDeflate(sampleContent(5000)).substr(0, 100)},
                         kCanNotBeCopied, "entry cut.bin ends before its deflate stream does"},
        FailingEntryCase{"LocalSignatureWrong", {.name = "l.exe", .data = "x", .localSignature = 0x04034b51},
                         kNotInArchive, "no local header for entry l.exe"},
        FailingEntryCase{"LocalExtraRunsIntoTheDirectory",
                         {.name = "x.exe", .data = "x", .localExtraLength = 0xFFFF}, kNotInArchive,
                         "entry x.exe lies outside the archive's data"},
        FailingEntryCase{"SharesTheGoodEntrysBytes",
                         {.name = "copy.exe", .data = "good", .localHeaderOf = 1}, kNotInArchive,
                         "entry copy.exe overlaps entry orchestrator/good.exe"}),
    [](const auto& tableCase) { return std::string(tableCase.param.name); });

std::vector<EntrySpec> emptyFiles(std::size_t count) {
    std::vector<EntrySpec> entries;
    for (std::size_t i = 0; i < count; ++i) entries.push_back({.name = "f" + std::to_string(i)});
    return entries;
}

// Empty data under a size the records claim: the bound must refuse it on
// the claim alone.
std::vector<EntrySpec> claiming(std::vector<std::uint32_t> sizes) {
    std::vector<EntrySpec> entries;
    for (const std::uint32_t size : sizes) {
        // The name takes the count before the push, so the first entry is claim0, which a later
        // test expects in its message.
        entries.push_back({.name = "claim" + std::to_string(entries.size()), .uncompressedSize = size});
    }
    return entries;
}

TEST(ExtractArchive, AnArchiveOverTheBoundsIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::vector<EntrySpec> entries;
        std::string message;
    };
    // The sums are 60 * 4294967294 = 257698037640 and 1073741824 + 1. The first does not fit in 32
    // bits, so the total must be kept in a wider type for the message to come out right.
    const Case cases[] = {
        {"one entry too many", emptyFiles(4097),
         "Could not extract update: the archive holds 4097 entries, more than 4096"},
        {"sixty entries of four GiB", claiming(std::vector<std::uint32_t>(60, 0xFFFFFFFE)),
         "Could not extract update: the entries declare 257698037640 bytes, more than 1073741824"},
        {"one byte over a GiB in all", claiming({0x40000000, 1}),
         "Could not extract update: the entries declare 1073741825 bytes, more than 1073741824"},
    };
    for (const Case& c : cases) {
        const std::string bytes = buildZip({.entries = c.entries});
        RecordingTarget target;

        const Outcome outcome = extract(bytes, target);

        EXPECT_THAT(outcome, HasMessage(c.message)) << c.name;
        EXPECT_THAT(outcome, HasKind<ExtractError>()) << c.name;
        // An empty log means that not even a directory was asked for: the bounds are applied to
        // the whole archive before the first entry.
        EXPECT_THAT(target.log, ::testing::IsEmpty()) << c.name;
        EXPECT_LT(bytes.size(), 512u * 1024) << c.name << ": the archive is small, its claim is not";
    }
}

TEST(ExtractArchive, AnArchiveAtTheBoundsIsUnpacked) {
    RecordingTarget full;
    // The limit itself is allowed; only entry 4097 breaks it.
    EXPECT_THAT(extract(buildZip({.entries = emptyFiles(4096)}), full), IsOk());
    EXPECT_EQ(full.files.size(), 4096u);

    // A GiB in all passes the bound; the lie about the sizes is found only
    // while the first entry is copied.
    RecordingTarget gib;
    // 0x3FFFFFFF + 1 is 1073741824, exactly the limit.
    const Outcome outcome = extract(buildZip({.entries = claiming({0x3FFFFFFF, 1})}), gib);
    EXPECT_THAT(outcome, HasMessage(kCanNotBeCopied));
    EXPECT_EQ(causeOf(outcome), "Invalid ZIP archive: entry claim0 holds 0 bytes, not the declared 1073741823");
}

TEST(ExtractArchive, AZipBombNeverHandsOnMoreThanItsDeclaredSize) {
    const std::string bytes =
        buildZip({.entries = {{.name = "bomb.bin", .data = std::string(8 << 20, '\0'), .uncompressedSize = 100}}});
    ASSERT_LT(bytes.size(), 64u * 1024) << "the archive is small, its content is not";
    RecordingTarget target;

    const Outcome outcome = extract(bytes, target);

    EXPECT_THAT(outcome, HasMessage(kCanNotBeCopied));
    EXPECT_THAT(outcome, HasKind<ExtractError>());
    // Part of the content may already be written when the excess shows, but never more than the
    // declared 100 bytes.
    EXPECT_LE(target.files["C:\\Q\\update\\bomb.bin"].content.size(), 100u);
    // The file must be closed on the failure path as well.
    EXPECT_TRUE(target.files["C:\\Q\\update\\bomb.bin"].closed);
}

TEST(ExtractArchive, OverlappingEntriesAreRefusedWhicheverComesFirst) {
    // The second local header lies inside the first entry's data.
    EntrySpec outer{.name = "outer", .data = std::string(200, 'o'), .method = 0};
    const std::string bytes = buildZip({.entries = {outer, {.name = "inner", .data = "i", .method = 0}}});
    // Lists the inner entry first in the central directory, which is the order extraction follows.
    ArchiveSpec spec{.entries = {outer, {.name = "inner", .data = "i", .method = 0}}, .directoryOrder = {1, 0}};
    const std::string reversed = buildZip(spec);
    for (const std::string* archive : {&bytes, &reversed}) {
        RecordingTarget target;
        const Outcome outcome = extract(*archive, target);
        EXPECT_TRUE(outcome.ok()) << "separate records do not overlap: " << causeOf(outcome);
    }
    // Now make the first entry's declared data swallow the second's header.
    EntrySpec swallowing = outer;
    // The entry's own 200 bytes, then inner's record: a 30-byte fixed local header, 5 bytes of
    // name and 1 byte of data. The claimed 236 bytes end exactly where inner ends.
    swallowing.compressedSize = swallowing.uncompressedSize = 200 + 30 + 5 + 1;
    swallowing.crc = 0;
    const std::string overlapping =
        buildZip({.entries = {swallowing, {.name = "inner", .data = "i", .method = 0}}, .directoryOrder = {1, 0}});
    RecordingTarget target;
    const Outcome outcome = extract(overlapping, target);
    // The overlap must be reported and not a checksum, so the ranges are compared before outer's
    // data is judged.
    EXPECT_THAT(outcome, HasMessage(kNotInArchive));
    EXPECT_EQ(causeOf(outcome), "Invalid ZIP archive: entry outer overlaps entry inner");
    // inner is listed first, so it is already written when outer is refused.
    EXPECT_EQ(target.files["C:\\Q\\update\\inner"].content, "i");
}

TEST(ExtractArchive, FailuresOfTheTargetCarryTheStepsMessages) {
    const std::string bytes = buildZip({.entries = {
        {.name = "dir/"},
        {.name = "dir/file.exe", .data = sampleContent(200000)},
    }});
    struct Case {
        const char* name;
        std::set<std::string> failDirectories;
        std::set<std::string> failFiles;
        std::size_t diskSpace;
        std::string message;
    };
    // The steps fail one after another: the directory entry itself, then creating the file once
    // its directory exists, then the copy, where 70000 bytes of space run out within 200000 bytes
    // of content. SIZE_MAX leaves the space unlimited in practice.
    const Case cases[] = {
        {"directory entry", {"C:\\Q\\update\\dir"}, {}, SIZE_MAX,
         "Error crating directory C:\\Q\\update\\dir: Access is denied."},
        {"file", {}, {"C:\\Q\\update\\dir\\file.exe"}, SIZE_MAX, kInsufficientPermissions},
        {"disk full", {}, {}, 70000, kCanNotBeCopied},
    };
    for (const Case& c : cases) {
        RecordingTarget target;
        target.failDirectories = c.failDirectories;
        target.failFiles = c.failFiles;
        target.diskSpace = c.diskSpace;
        const Outcome outcome = extract(bytes, target);
        EXPECT_THAT(outcome, HasMessage(c.message)) << c.name;
    }
}

TEST(ExtractArchive, AParentThatCannotBeMadeIsInsufficientPermissions) {
    const std::string bytes = buildZip({.entries = {{.name = "x/y/file.exe", .data = "f"}}});
    RecordingTarget target;
    target.failDirectories = {"C:\\Q\\update\\x\\y"};
    const Outcome outcome = extract(bytes, target);
    // The same refusal gives a different message than for a directory entry: here the directory is
    // only a step towards the file, so the file's message is used and the system's reason becomes
    // the cause.
    EXPECT_THAT(outcome, HasMessage(kInsufficientPermissions));
    EXPECT_EQ(causeOf(outcome), "Access is denied.");
    // The file must not be created once its parent has failed.
    EXPECT_TRUE(target.files.empty());
}

// Reads that fail part-way, as a file on a failing disk would.
class FailingReads : public ByteSource {
public:
    FailingReads(std::string bytes, std::uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
        // Fails a read only when its range covers the byte at failFrom_. With 300000, a read of
        // 1000 bytes from 299000 ends just before it and succeeds, while 1001 bytes fail. Reads
        // wholly behind that byte work, and so do empty ones.
        if (offset <= failFrom_ && failFrom_ < offset + into.size()) return Error("The device is not ready.");
        return MemoryByteSource(bytes_).readAt(offset, into);
    }

private:
    std::string bytes_;
    std::uint64_t failFrom_;
};

TEST(ExtractArchive, AReadThatFailsInTheDataCannotBeCopied) {
    const std::string content = sampleContent(500000);
    const std::string bytes = buildZip({.entries = {{.name = "f.exe", .data = content, .method = 0}}});
    // The entry is stored, so its 500000 bytes stand in the archive as they are and byte 300000
    // falls among them. The central directory behind them stays readable, so the archive opens and
    // only the copy fails.
    FailingReads source(bytes, 300000);
    RecordingTarget target;
    const Outcome outcome = extractArchive(source, kDestination, target);
    EXPECT_THAT(outcome, HasMessage(kCanNotBeCopied));
    EXPECT_EQ(causeOf(outcome), "The device is not ready.");
    // How much arrives depends on the size of the pieces read, so no length is fixed: whatever was
    // written must be an unchanged beginning of the content.
    EXPECT_EQ(target.files["C:\\Q\\update\\f.exe"].content, content.substr(0, target.files["C:\\Q\\update\\f.exe"].content.size()));
}

}  // namespace
}  // namespace qo::ziputils
