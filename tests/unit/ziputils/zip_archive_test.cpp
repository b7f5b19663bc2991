/*
 * Checks how ZipArchive::open reads an archive's directory, without extracting anything. The tests
 * build archive bytes in memory with buildZip, often with one header field overridden, and open
 * them through a MemoryByteSource. Accepted archives are judged by their entries' names, order and
 * attributes, refused ones by the error message. Two tables drive the parameterised tests, one for
 * host attributes and one for broken or unsupported archives, and a last test cuts a good archive
 * at every length.
 */
#include "ziputils/zip_archive.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/result_matchers.h"
#include "unit/ziputils/zip_builder.h"

namespace qo::ziputils {
namespace {

using testing::ArchiveSpec;
using testing::buildZip;
using testing::EntrySpec;
using qo::testing::HasMessage;
using qo::testing::IsOk;

std::vector<std::string> namesOf(const ZipArchive& archive) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive.entries()) names.push_back(entry.name);
    return names;
}

TEST(ZipArchiveOpen, ListsEntriesInTheOrderOfTheCentralDirectory) {
    ArchiveSpec spec;
    spec.entries = {{.name = "first"}, {.name = "second"}, {.name = "third"}};
    // The directory lists the entries in another order than spec.entries, so a reader that
    // followed the order of the data instead would return first, second, third.
    spec.directoryOrder = {2, 0, 1};
    const std::string bytes = buildZip(spec);
    MemoryByteSource source(bytes);

    Result<ZipArchive> archive = ZipArchive::open(source);

    ASSERT_THAT(archive, IsOk());
    EXPECT_EQ(namesOf(*archive), (std::vector<std::string>{"third", "first", "second"}));
}

TEST(ZipArchiveOpen, AnEmptyArchiveHasNoEntries) {
    // With no entries there is still an end record, which is what sets this apart from the empty
    // input refused further down.
    const std::string bytes = buildZip({});
    MemoryByteSource source(bytes);
    Result<ZipArchive> archive = ZipArchive::open(source);
    ASSERT_THAT(archive, IsOk());
    EXPECT_TRUE(archive->entries().empty());
}

TEST(ZipArchiveOpen, TakesTheEndRecordWhoseCommentReachesTheEndNotOneInsideTheComment) {
    // The comment carries a whole end record of its own that claims a second
    // entry; only the real record's comment length reaches the end of the file.
    ArchiveSpec decoy;
    decoy.entries = {{.name = "decoy1"}, {.name = "decoy2"}};
    const std::string decoyBytes = buildZip(decoy);
    ArchiveSpec spec;
    spec.entries = {{.name = "real"}};
    // The last 22 bytes of the decoy are its end record, as it has no comment. A search from the
    // end of the file meets this one first, but it declares a comment of length 0 while 40000
    // bytes follow, so it must be passed over.
    spec.comment = decoyBytes.substr(decoyBytes.size() - 22) + std::string(40000, 'c');
    const std::string bytes = buildZip(spec);
    MemoryByteSource source(bytes);

    Result<ZipArchive> archive = ZipArchive::open(source);

    ASSERT_THAT(archive, IsOk());
    EXPECT_EQ(namesOf(*archive), std::vector<std::string>{"real"});
}

TEST(ZipArchiveOpen, FindsTheEndRecordBehindTheLongestComment) {
    ArchiveSpec spec;
    spec.entries = {{.name = "a"}};
    // 0xFFFF is the most the 16-bit length field can hold. The end record then starts 22 + 65535 =
    // 65557 bytes before the end, the furthest back a search has to look.
    spec.comment = std::string(0xFFFF, 'x');
    const std::string bytes = buildZip(spec);
    MemoryByteSource source(bytes);
    Result<ZipArchive> archive = ZipArchive::open(source);
    ASSERT_THAT(archive, IsOk());
    EXPECT_EQ(namesOf(*archive), std::vector<std::string>{"a"});
}

struct AttributeCase {
    // Becomes the suffix of the test's name, so it must be unique in its table and hold only
    // letters, digits or underscores.
    const char* name;
    EntrySpec entry;
    bool isDirectory;
    bool readOnly;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of a dump of the
// struct's bytes.
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

class EntryAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(EntryAttributes, ComeFromTheNameAndTheHostsAttributes) {
    const std::string bytes = buildZip({.entries = {GetParam().entry}});
    MemoryByteSource source(bytes);
    Result<ZipArchive> archive = ZipArchive::open(source);
    ASSERT_THAT(archive, IsOk());
    // Fatal on a mismatch, because the lines below index the first entry.
    ASSERT_EQ(archive->entries().size(), 1u);
    EXPECT_EQ(archive->entries()[0].isDirectory, GetParam().isDirectory);
    EXPECT_EQ(archive->entries()[0].readOnly, GetParam().readOnly);
}

// Unix hosts keep the file mode in the upper 16 bits, and only the owner's write bit counts:
// 0100464 lets the group write but is still read-only. A mode of 0 means none was recorded, not
// that writing is forbidden. DOS and NTFS use the low bits, 0x01 for read-only and 0x10 for a
// directory, so 0x21 is read-only and 0x20 is not. For an unknown host the same 0x01 is ignored. A
// trailing slash or backslash makes a directory whatever the attributes say.
INSTANTIATE_TEST_SUITE_P(
    Hosts, EntryAttributes,
    ::testing::Values(
        AttributeCase{"UnixWritable", {.name = "f", .externalAttributes = 0100644u << 16}, false, false},
        AttributeCase{"UnixOwnerWriteClear", {.name = "f", .externalAttributes = 0100444u << 16}, false, true},
        AttributeCase{"UnixOnlyGroupWrite", {.name = "f", .externalAttributes = 0100464u << 16}, false, true},
        AttributeCase{"UnixNoModeRecorded", {.name = "f", .externalAttributes = 0}, false, false},
        AttributeCase{"UnixDirectoryByMode", {.name = "d", .externalAttributes = 0040755u << 16}, true, false},
        AttributeCase{"DirectoryByName", {.name = "d/", .externalAttributes = 0}, true, false},
        AttributeCase{"DirectoryByBackslash", {.name = "d\\", .externalAttributes = 0}, true, false},
        AttributeCase{"DosReadOnly", {.name = "f", .madeBy = testing::kMadeByMsDos, .externalAttributes = 0x21},
                      false, true},
        AttributeCase{"DosArchiveOnly", {.name = "f", .madeBy = testing::kMadeByMsDos, .externalAttributes = 0x20},
                      false, false},
        AttributeCase{"NtfsReadOnly", {.name = "f", .madeBy = testing::kMadeByNtfs, .externalAttributes = 0x01},
                      false, true},
        AttributeCase{"DosDirectory", {.name = "d", .madeBy = testing::kMadeByMsDos, .externalAttributes = 0x10},
                      true, false},
        AttributeCase{"UnknownHostRecordsNothing",
                      {.name = "f", .madeBy = 10 << 8 | 20, .externalAttributes = 0x01}, false, false}),
    [](const auto& tableCase) { return std::string(tableCase.param.name); });

struct RefusedCase {
    const char* name;
    std::string bytes;
    // The full text expected, so a case also fails if the archive is refused for some other
    // reason.
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

ArchiveSpec oneEntry(EntrySpec entry) { return {.entries = {std::move(entry)}}; }

// Changes only the size the end record declares; the directory itself keeps its 47 bytes, 46 of
// fixed fields and 1 for the name. Declaring 46 cuts off the name, and 0x10000 runs past the end
// record.
std::string withDirectorySize(std::uint32_t size) {
    ArchiveSpec spec = oneEntry({.name = "a"});
    spec.directorySize = size;
    return buildZip(spec);
}

std::vector<RefusedCase> refusedArchives() {
    // The sound archive that the cut, extended and damaged cases are derived from.
    const std::string good = buildZip({.entries = {{.name = "a", .data = "hello"}, {.name = "b", .data = "world"}}});
    // Some cases depend on which check speaks first. A count of 0xFFFF is reported as ZIP64, while
    // 60000 is an ordinary count that needs 60000 * 46 bytes of directory; even 2 entries need 92,
    // and one entry named "a" supplies 47. Keeping 40 bytes plus the end record leaves a directory
    // offset that points beyond them, since the two local headers with their names alone take 62.
    // Trailing junk hides the end record because its comment length no longer reaches the end.
    // Control characters in a name must appear escaped, so that it can't break the message into
    // lines.
    std::vector<RefusedCase> cases = {
        {"Empty", "", "Invalid ZIP archive: no end of central directory record"},
        {"HtmlPage", "<html><body><h1>404 Not Found</h1></body></html>\n",
         "Invalid ZIP archive: no end of central directory record"},
        {"CutInTheEndRecord", good.substr(0, good.size() - 5),
         "Invalid ZIP archive: no end of central directory record"},
        {"CutInTheCentralDirectory", good.substr(0, 40) + good.substr(good.size() - 22),
         "Invalid ZIP archive: the central directory lies outside the archive"},
        {"TrailingBytes", good + "junk", "Invalid ZIP archive: no end of central directory record"},
        {"Zip64Locator", buildZip({.entries = {{.name = "a"}}, .zip64Locator = true}),
         "Unsupported ZIP archive: ZIP64 records"},
        {"Zip64Count", buildZip({.entries = {{.name = "a"}}, .entryCount = 0xFFFF}),
         "Unsupported ZIP archive: ZIP64 records"},
        {"Zip64DirectoryOffset", buildZip({.entries = {{.name = "a"}}, .directoryOffset = 0xFFFFFFFF}),
         "Unsupported ZIP archive: ZIP64 records"},
        {"Zip64EntrySize", buildZip(oneEntry({.name = "a", .uncompressedSize = 0xFFFFFFFF})),
         "Unsupported ZIP archive: ZIP64 records"},
        {"SeveralDisks", buildZip({.entries = {{.name = "a"}}, .disk = 1}),
         "Unsupported ZIP archive: the archive spans several disks"},
        {"DirectoryPastItsEnd", buildZip({.entries = {{.name = "a"}}, .directoryOffset = 0x7FFFFFFF}),
         "Invalid ZIP archive: the central directory lies outside the archive"},
        {"DirectorySizePastTheEndRecord", withDirectorySize(0x10000),
         "Invalid ZIP archive: the central directory lies outside the archive"},
        {"MoreEntriesThanTheDirectoryHolds", buildZip({.entries = {{.name = "a"}}, .entryCount = 2}),
         "Invalid ZIP archive: the central directory is too small for 2 entries"},
        {"CountOfManyEntriesInASmallDirectory", buildZip({.entries = {{.name = "a"}}, .entryCount = 60000}),
         "Invalid ZIP archive: the central directory is too small for 60000 entries"},
        {"NameRunsPastTheDirectory", withDirectorySize(46),
         "Invalid ZIP archive: central directory record cut short or missing"},
        {"EncryptedEntry", buildZip(oneEntry({.name = "secret.exe", .flags = 0x0001})),
         "Unsupported ZIP archive: entry secret.exe is encrypted"},
        {"StrongEncryption", buildZip(oneEntry({.name = "s", .flags = 0x0041})),
         "Unsupported ZIP archive: entry s is encrypted"},
        {"MaskedHeaders", buildZip(oneEntry({.name = "s", .flags = 0x2000})),
         "Unsupported ZIP archive: entry s is encrypted"},
        {"UnknownMethod", buildZip(oneEntry({.name = "b.bz2", .method = 12, .rawData = "xx"})),
         "Unsupported ZIP archive: entry b.bz2 uses compression method 12"},
        {"StoredWithTwoSizes", buildZip(oneEntry({.name = "s", .data = "abc", .method = 0, .uncompressedSize = 9})),
         "Invalid ZIP archive: stored entry s declares two sizes"},
        {"DataPastTheDirectory", buildZip(oneEntry({.name = "big", .data = "abc", .compressedSize = 1000})),
         "Invalid ZIP archive: entry big lies outside the archive's data"},
        {"NameWithControlCharactersShownEscaped",
         buildZip(oneEntry({.name = "a.exe\r\nWarning: \x1B[2Jb", .flags = 0x0001})),
         "Unsupported ZIP archive: entry a.exe\\r\\nWarning: \\x1B[2Jb is encrypted"},
    };
    // A central record whose signature is wrong.
    std::string badRecord = good;
    // Local headers start with PK\x03\x04, so the first match is the central record of entry a.
    const std::size_t directory = badRecord.find("PK\x01\x02");
    // Overwrites the third signature byte. The end record still gives the right offset, size and
    // count, so nothing but the signature can cause the refusal.
    badRecord[directory + 2] = 9;
    cases.push_back({"BadCentralSignature", badRecord, "Invalid ZIP archive: central directory record cut short or missing"});
    return cases;
}

class RefusedArchive : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArchive, FailsToOpenWithTheReason) {
    MemoryByteSource source(GetParam().bytes);
    // Opening alone must fail; no case gets as far as reading an entry's data.
    EXPECT_THAT(ZipArchive::open(source), HasMessage(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Archives, RefusedArchive, ::testing::ValuesIn(refusedArchives()),
                         [](const auto& tableCase) { return std::string(tableCase.param.name); });

TEST(ZipArchiveOpen, EveryCutOfAnArchiveIsRefused) {
    const std::string bytes =
        buildZip({.entries = {{.name = "dir/"}, {.name = "dir/a", .data = std::string(3000, 'a')}},
                  .comment = "note"});
    // Stops short of the full length, which would open. The comment matters for the last four
    // cuts: at size - 1 the end record is whole but declares 4 comment bytes where 3 are left, so
    // it no longer reaches the end.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const std::string cut = bytes.substr(0, length);
        MemoryByteSource source(cut);
        // Only the refusal is checked, as the reason may differ with where the cut falls; the
        // length in the message tells which cut was accepted.
        EXPECT_FALSE(ZipArchive::open(source).ok()) << "cut at " << length;
    }
}

}  // namespace
}  // namespace qo::ziputils
