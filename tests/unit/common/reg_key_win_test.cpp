/*
 * Checks the registry wrapper against the real registry of the current user. The fixture clears
 * what an earlier run left, creates a key named after the running test and holds it open with full
 * access; subkeys go below it, so one tree deletion cleans up. Tests often write through one layer
 * and read through another, typed calls against raw type and bytes, so that a mistake made alike
 * in both directions does not cancel out.
 */
#include "common/reg_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/result_matchers.h"

namespace qo {
namespace {

using ::testing::UnorderedElementsAre;
using testing::HasMessage;
using testing::HoldsSystemError;
using testing::IsOk;

constexpr unsigned long kFileNotFound = 2;
constexpr unsigned long kAccessDenied = 5;

// Puts the low byte first, as the registry stores text: U+20AC becomes AC 20. No terminator is
// added, which lets a test store text without one.
std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Adds the two-byte terminator, so "hi" takes 6 bytes. The zeros are built by count because a
// literal would stop at its first NUL.
std::string utf16z(std::u16string_view text) { return utf16le(text) + std::string(2, '\0'); }

// Each test plays in a key of its own below HKEY_CURRENT_USER, made fresh and
// deleted with everything in it afterwards.
class RegKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::string("Software\\Quorvane RegKey test\\") + test->name();
        (void)RegKey::deleteTree(HKEY_CURRENT_USER, path_);
        Result<CreatedRegKey> created = RegKey::create(HKEY_CURRENT_USER, path_, KEY_ALL_ACCESS);
        ASSERT_THAT(created, IsOk());
        // A key that already existed would mean the deletion above left old values behind.
        ASSERT_FALSE(created->openedExisting);
        key_.emplace(std::move(created->key));
    }

    void TearDown() override {
        // Windows keeps a deleted key until its last handle is closed, so this one is closed
        // first.
        key_.reset();
        EXPECT_THAT(RegKey::deleteTree(HKEY_CURRENT_USER, path_), IsOk());
    }

    // Valid from the end of SetUp until TearDown; a failed SetUp keeps the test body from running.
    RegKey& key() { return *key_; }

    std::string path_;
    std::optional<RegKey> key_;
};

TEST_F(RegKeyTest, CreateTellsWhetherTheKeyExisted) {
    const Result<CreatedRegKey> first = RegKey::create(key().get(), "child", KEY_QUERY_VALUE);
    ASSERT_THAT(first, IsOk());
    EXPECT_FALSE(first->openedExisting);

    const Result<CreatedRegKey> second = RegKey::create(key().get(), "child", KEY_QUERY_VALUE);
    ASSERT_THAT(second, IsOk());
    EXPECT_TRUE(second->openedExisting);

    EXPECT_THAT(RegKey::open(key().get(), "child", KEY_QUERY_VALUE), IsOk());
    EXPECT_THAT(RegKey::open(key().get(), "missing", KEY_QUERY_VALUE), HoldsSystemError(kFileNotFound));
}

TEST_F(RegKeyTest, WrittenValuesAreStoredAsTheirTypeAndBytes) {
    struct Case {
        const char* name;
        Outcome (*write)(RegKey&, const char*);
        RegValue stored;
    };
    // The expected side is spelled out in bytes: 0x01020304 is stored lowest byte first as 04 03
    // 02 01. Byte strings carry an explicit length, since "\0\xFF" would otherwise be empty.
    const Case cases[] = {
        {"text", [](RegKey& k, const char* n) { return k.writeText(n, "h\xC3\xB4te \xE2\x82\xAC"); },
         {REG_SZ, utf16z(u"h\u00F4te \u20AC")}},
        {"empty text", [](RegKey& k, const char* n) { return k.writeText(n, ""); }, {REG_SZ, utf16z(u"")}},
        {"expand text", [](RegKey& k, const char* n) { return k.writeExpandText(n, "%SystemRoot%\\x"); },
         {REG_EXPAND_SZ, utf16z(u"%SystemRoot%\\x")}},
        {"number", [](RegKey& k, const char* n) { return k.writeNumber(n, 0x01020304); },
         {REG_DWORD, std::string("\x04\x03\x02\x01", 4)}},
        {"raw", [](RegKey& k, const char* n) { return k.write(n, {REG_BINARY, std::string("\0\xFF", 2)}); },
         {REG_BINARY, std::string("\0\xFF", 2)}},
    };
    for (const Case& c : cases) {
        ASSERT_THAT(c.write(key(), c.name), IsOk()) << c.name;
        const Result<RegValue> stored = key().read(c.name);
        ASSERT_THAT(stored, IsOk()) << c.name;
        EXPECT_EQ(*stored, c.stored) << c.name;
    }
}

TEST_F(RegKeyTest, TextIsReadFromEitherTextTypeUpToTheFirstNul) {
    std::string longText;
    // The same 5000 characters take 10000 bytes here in UTF-8 and 10002 in the registry,
    // terminator included.
    for (int i = 0; i < 5000; ++i) longText += "\xC3\xA9";
    struct Case {
        const char* name;
        RegValue stored;
        std::string text;
    };
    // Stored with the raw write, because writeText could not produce these forms. In the odd case
    // the registry holds 5 bytes: two whole units give "hi" and the half unit is dropped.
    const Case cases[] = {
        {"plain", {REG_SZ, utf16z(u"agent-01")}, "agent-01"},
        {"not expanded", {REG_EXPAND_SZ, utf16z(u"%SystemRoot%\\x")}, "%SystemRoot%\\x"},
        {"embedded NUL", {REG_SZ, utf16z(std::u16string(u"abc\0def", 7))}, "abc"},
        {"no final NUL", {REG_SZ, utf16le(u"hi")}, "hi"},
        {"an odd byte at the end", {REG_SZ, utf16le(u"hi") + "x"}, "hi"},
        {"empty", {REG_SZ, ""}, ""},
        {"longer than the first read", {REG_SZ, utf16z(std::u16string(5000, u'\u00E9'))}, longText},
    };
    for (const Case& c : cases) {
        ASSERT_THAT(key().write(c.name, c.stored), IsOk()) << c.name;
        const Result<std::string> text = key().readText(c.name);
        ASSERT_THAT(text, IsOk()) << c.name;
        EXPECT_EQ(*text, c.text) << c.name;
    }
}

TEST_F(RegKeyTest, NumbersAreReadFromDwordsOnly) {
    // The largest 32-bit value, which would come back as -1 if it passed through a signed number.
    ASSERT_THAT(key().writeNumber("number", 4294967295u), IsOk());
    EXPECT_EQ(key().readNumber("number").value(), 4294967295u);

    // A digit stored as text is not converted; the type decides. The one-byte value after it has
    // the right type but the wrong size, so both are checked.
    ASSERT_THAT(key().writeText("text", "7"), IsOk());
    EXPECT_THAT(key().readNumber("text"), HasMessage("registry value [text] is of type 1, not a number"));
    ASSERT_THAT(key().write("short", {REG_DWORD, std::string("\x07", 1)}), IsOk());
    EXPECT_THAT(key().readNumber("short"), HasMessage("registry value [short] holds 1 bytes, not a number"));
    EXPECT_THAT(key().readText("number"), HasMessage("registry value [number] is of type 4, not a text"));
}

// The typed reads hand on the system's error here and do not turn it into a complaint about type
// or size.
TEST_F(RegKeyTest, AMissingValueIsTheSystemsNotFoundForEveryRead) {
    EXPECT_THAT(key().read("absent"), HoldsSystemError(kFileNotFound));
    EXPECT_THAT(key().readText("absent"), HoldsSystemError(kFileNotFound));
    EXPECT_THAT(key().readNumber("absent"), HoldsSystemError(kFileNotFound));
    EXPECT_THAT(key().deleteValue("absent"), HoldsSystemError(kFileNotFound));
}

TEST_F(RegKeyTest, DeletedValueIsGone) {
    ASSERT_THAT(key().writeText("a", "1"), IsOk());
    ASSERT_THAT(key().writeText("b", "2"), IsOk());
    ASSERT_THAT(key().deleteValue("a"), IsOk());
    EXPECT_THAT(key().read("a"), HoldsSystemError(kFileNotFound));
    EXPECT_EQ(key().readText("b").value(), "2");
}

TEST_F(RegKeyTest, EnumeratesValueAndSubkeyNames) {
    EXPECT_THAT(key().valueNames().value(), ::testing::IsEmpty());
    EXPECT_THAT(key().subkeyNames().value(), ::testing::IsEmpty());

    // Longer than the 255 characters a key name may have, so a buffer sized for key names would
    // not hold this value name.
    const std::string longName(300, 'v');
    for (const std::string& name : {std::string("one"), std::string("d\xC3\xA9j\xC3\xA0"), longName}) {
        ASSERT_THAT(key().writeNumber(name, 1), IsOk());
    }
    // The empty name is the key's default value. It is listed once it has been set, and was absent
    // from the empty list above.
    ASSERT_THAT(key().write("", {REG_SZ, utf16z(u"default")}), IsOk());
    for (const char* name : {"x", "y\xC3\xBF"}) ASSERT_THAT(RegKey::create(key().get(), name, KEY_READ), IsOk());

    // The registry promises no order for the names, so none is expected.
    EXPECT_THAT(key().valueNames().value(), UnorderedElementsAre("one", "d\xC3\xA9j\xC3\xA0", longName, ""));
    EXPECT_THAT(key().subkeyNames().value(), UnorderedElementsAre("x", "y\xC3\xBF"));
}

TEST_F(RegKeyTest, DeleteTreeTakesTheKeyWithEverythingBelowIt) {
    // Creates the levels in between as well, so the next call opens a "tree\a" that exists, this
    // time with the right to set values.
    ASSERT_THAT(RegKey::create(key().get(), "tree\\a\\b", KEY_READ), IsOk());
    Result<CreatedRegKey> branch = RegKey::create(key().get(), "tree\\a", KEY_SET_VALUE);
    ASSERT_THAT(branch, IsOk());
    ASSERT_THAT(branch->key.writeText("value", "x"), IsOk());
    ASSERT_THAT(RegKey::create(key().get(), "kept", KEY_READ), IsOk());

    // The branch handle is still open on "tree\a" here, and the deletion has to succeed all the
    // same.
    ASSERT_THAT(RegKey::deleteTree(key().get(), "tree"), IsOk());
    EXPECT_THAT(RegKey::open(key().get(), "tree", KEY_READ), HoldsSystemError(kFileNotFound));
    EXPECT_THAT(key().subkeyNames().value(), UnorderedElementsAre("kept"));
    // Deleting what is not there is an error, which is why SetUp discards the result of its first
    // deletion.
    EXPECT_THAT(RegKey::deleteTree(key().get(), "tree"), HoldsSystemError(kFileNotFound));
}

TEST_F(RegKeyTest, AKeyDoesOnlyWhatItWasOpenedFor) {
    ASSERT_THAT(key().writeText("value", "x"), IsOk());
    // Rights belong to the handle, not to the key: this second handle may just query, while the
    // fixture's own can still write.
    Result<RegKey> readOnly = RegKey::open(HKEY_CURRENT_USER, path_, KEY_QUERY_VALUE);
    ASSERT_THAT(readOnly, IsOk());
    EXPECT_EQ(readOnly->readText("value").value(), "x");
    EXPECT_THAT(readOnly->writeText("value", "y"), HoldsSystemError(kAccessDenied));
    EXPECT_THAT(readOnly->deleteValue("value"), HoldsSystemError(kAccessDenied));
    // Read through the fixture's handle, to show that the refused calls changed nothing.
    EXPECT_EQ(key().readText("value").value(), "x");
}

}  // namespace
}  // namespace qo
