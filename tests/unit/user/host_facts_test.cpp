/*
 * Checks how the host name, the DNS domain and the first adapter suffix are read through HostApi,
 * above all how often a call is repeated and with what buffer size. FakeHost plays the system: a
 * test sets the names, suffixes or errors it answers with, runs the code, then compares the sizes
 * and formats recorded at each call. Those records only grow, so each table case builds its own
 * FakeHost. The host name and the adapter list hand their error back, while the domain and the
 * suffix turn it into an empty string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/grow_to_fit.h"
#include "common/utf.h"
#include "support/fake_event_log.h"
#include "support/result_matchers.h"
#include "user/host_api.h"

namespace qo::user {
namespace {

using qo::testing::HasKind;
using qo::testing::HasMessage;
using qo::testing::HoldsSystemError;
using qo::testing::IsOk;

// The event log entries written while `log` was in place.
std::vector<std::string> reports(const testing::CapturedLog& log) {
    std::vector<std::string> out;
    for (const std::string& record : log.journal.records()) {
        // Searching from position 0 backwards can only match at the start, so this is a prefix
        // test; records of any other kind are dropped.
        if (record.rfind("report ", 0) == 0) out.push_back(record);
    }
    return out;
}

Error systemErrorOf(unsigned long code, const char* message) { return Error::of(SystemError(code), message); }

// The system's side of GetComputerNameExW and GetAdaptersAddresses, with the
// sizes each call was offered.
class FakeHost final : public HostApi {
public:
    // The computer name at each call; the last one stays.
    std::vector<std::u16string> names{u""};
    // While set, every name call fails with it and leaves the size as offered; the call is still
    // recorded first.
    std::optional<Error> nameError;
    std::vector<std::uint32_t> formats;
    std::vector<std::uint32_t> offeredUnits;

    // One adapter per entry, nullopt for a null suffix pointer.
    std::vector<std::optional<std::u16string>> suffixes;
    // Raises the size the fake asks for above what the suffixes need, so that a short list can
    // still force a second call.
    std::uint32_t adapterBytesNeeded = 0;
    // Makes a too small buffer fail without writing the needed size back, which leaves the caller
    // nothing to grow to.
    bool overflowWithoutGrowth = false;
    std::optional<Error> adapterError;
    std::vector<std::uint32_t> offeredBytes;

    Outcome getComputerNameEx(std::uint32_t nameFormat, std::span<char16_t> buffer, std::uint32_t& size) override {
        formats.push_back(nameFormat);
        offeredUnits.push_back(size);
        EXPECT_EQ(size, buffer.size());
        if (nameError) return *nameError;
        // This call is already in offeredUnits, so the first call picks index 0. With two names
        // the third call picks min(3, 2) - 1 = 1, the last one again. The list must not be empty,
        // or the index would wrap.
        const std::u16string& name = names[std::min(offeredUnits.size(), names.size()) - 1];
        if (size < name.size() + 1) {
            // The size counts the closing zero on this path but not on success: for corp.example
            // it is 13 here and 12 below.
            size = static_cast<std::uint32_t>(name.size() + 1);
            return systemErrorOf(kErrorMoreData, "More data is available.");
        }
        std::copy(name.begin(), name.end(), buffer.begin());
        buffer[name.size()] = u'\0';
        size = static_cast<std::uint32_t>(name.size());
        return {};
    }

    Outcome getAdaptersAddresses(std::uint16_t addressFamily, std::uint32_t flags, std::span<std::byte> buffer,
                                std::uint32_t& size) override {
        EXPECT_EQ(addressFamily, 0u);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(size, buffer.size());
        offeredBytes.push_back(size);
        if (adapterError) return *adapterError;
        // Never less than the layout takes, as layOut writes without checking the buffer's end.
        const std::uint32_t needed = std::max(adapterBytesNeeded, layoutBytes());
        if (size < needed) {
            if (!overflowWithoutGrowth) size = needed;
            return systemErrorOf(kErrorBufferOverflow, "The file name is too long.");
        }
        layOut(buffer);
        return {};
    }

private:
    std::uint32_t layoutBytes() const {
        // A null suffix adds no text, while an empty one still adds two bytes for its closing
        // zero; that keeps the two cases apart in the buffer.
        std::size_t bytes = suffixes.size() * sizeof(IPAdapterAddresses);
        for (const auto& suffix : suffixes) bytes += suffix ? (suffix->size() + 1) * sizeof(char16_t) : 0;
        return static_cast<std::uint32_t>(bytes);
    }

    // The records first, chained in order, then their suffix texts.
    void layOut(std::span<std::byte> buffer) const {
        auto* records = reinterpret_cast<IPAdapterAddresses*>(buffer.data());
        // The texts start right behind the last record, and the pointer moves on past each zero
        // written.
        auto* text = reinterpret_cast<char16_t*>(records + suffixes.size());
        for (std::size_t i = 0; i < suffixes.size(); ++i) {
            IPAdapterAddresses record{};
            record.Length = sizeof record;
            record.IfIndex = static_cast<std::uint32_t>(i + 1);
            // The links point into the caller's buffer itself, so the chain holds only as long as
            // that buffer stays where it is.
            record.Next = i + 1 < suffixes.size() ? &records[i + 1] : nullptr;
            if (suffixes[i]) {
                record.DnsSuffix = text;
                text = std::copy(suffixes[i]->begin(), suffixes[i]->end(), text);
                *text++ = u'\0';
            }
            // Copying a zeroed local over the slot leaves no field with bytes the buffer held
            // before.
            std::memcpy(&records[i], &record, sizeof record);
        }
    }
};

TEST(Hostname, GrowsTheBufferWhileTheSystemAsksForMore) {
    struct Case {
        const char* name;
        std::u16string hostname;
        std::vector<std::uint32_t> offered;
    };
    // A name needs its length plus one unit: 63 + 1 just fits the first 64, while 100 makes the
    // system ask for 101.
    const Case cases[] = {
        {"fits", u"agent-01", {64}},
        {"63 units and the zero fill the first buffer", std::u16string(63, u'h'), {64}},
        {"longer", std::u16string(100, u'h'), {64, 101}},
        {"not ASCII", u"h\u00f4te", {64}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.names = {c.hostname};
        const Result<std::string> hostname = GetHostname(host);
        ASSERT_THAT(hostname, IsOk()) << c.name;
        EXPECT_EQ(std::u16string_view(utf8ToUtf16(*hostname)), c.hostname) << c.name;
        EXPECT_EQ(host.offeredUnits, c.offered) << c.name;
        // One format per call, so a repeated call must ask for the same kind of name as the first.
        EXPECT_EQ(host.formats, std::vector<std::uint32_t>(c.offered.size(), kComputerNamePhysicalDnsHostname));
    }
}

TEST(Hostname, IsTheSystemErrorWhenTheCallFails) {
    FakeHost host;
    host.nameError = systemErrorOf(5, "Access is denied.");
    const Result<std::string> hostname = GetHostname(host);
    EXPECT_THAT(hostname, HasMessage("Access is denied."));
    EXPECT_THAT(hostname, HoldsSystemError(5));
}

TEST(Hostname, GivesUpWhenTheSystemAsksForMoreWithoutASize) {
    FakeHost host;
    // The fake returns this error before it touches the size, so the caller sees "more data" with
    // 64 still in place. It must stop after that one call instead of repeating it with the same
    // buffer.
    host.nameError = systemErrorOf(kErrorMoreData, "More data is available.");
    EXPECT_THAT(GetHostname(host), HoldsSystemError(kErrorMoreData));
    EXPECT_EQ(host.offeredUnits, std::vector<std::uint32_t>{64});
}

TEST(Hostname, ANameThatKeepsGrowingIsAskedForABoundedNumberOfTimes) {
    FakeHost host;
    // Each name is one unit too long for the buffer the previous answer asked for: 64 units meet a
    // name that needs 65, then 65 meet one that needs 66. Twice as many names as attempts keep the
    // list from running out and the growth from ending early.
    for (std::size_t length = 64; length < 64 + 2 * kGrowToFitAttempts; ++length) {
        host.names.push_back(std::u16string(length, u'h'));
    }
    // The default empty name would fit at the first call and end the test with success.
    host.names.erase(host.names.begin());
    EXPECT_THAT(GetHostname(host), HasKind<KeptGrowingError>());
    EXPECT_EQ(host.offeredUnits.size(), static_cast<std::size_t>(kGrowToFitAttempts));
}

TEST(Domain, TakesAtMostTwoAttemptsFromABufferOfOneUnit) {
    struct Case {
        const char* name;
        std::vector<std::u16string> names;
        std::string domain;
        std::vector<std::uint32_t> offered;
    };
    // The empty name needs only its zero, so one unit is enough. corp.example has 12 units and
    // gets 13 at the second call. In the last case the name then needs 16, and the result is empty
    // with no third call and no report.
    const Case cases[] = {
        {"outside any domain", {u""}, "", {1}},
        {"a domain", {u"corp.example"}, "corp.example", {1, 13}},
        {"the name grew between the calls", {u"corp.example", u"eu.corp.example"}, "", {1, 13}},
    };
    for (const auto& c : cases) {
        const testing::CapturedLog log("debug");
        FakeHost host;
        host.names = c.names;
        EXPECT_EQ(GetDomain(host, ComputerNameDNSDomain), c.domain) << c.name;
        EXPECT_EQ(reports(log), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(host.offeredUnits, c.offered) << c.name;
        EXPECT_EQ(host.formats, std::vector<std::uint32_t>(c.offered.size(), ComputerNameDNSDomain)) << c.name;
    }
}

TEST(Domain, IsEmptyWithADebugMessageWhenTheCallFails) {
    const testing::CapturedLog log("debug");
    FakeHost host;
    host.nameError = systemErrorOf(5, "Access is denied.");
    EXPECT_EQ(GetDomain(host, ComputerNameDNSDomain), "");
    EXPECT_EQ(reports(log),
              std::vector<std::string>{"report information Error: Unable user domain: Access is denied."});
}

// Null and empty suffixes are both passed over, and a list with neither set gives an empty string
// without a report. All these lists fit the first 15000 bytes, hence the single call.
TEST(AdapterDNSSuffix, IsTheFirstNonEmptySuffixInChainOrder) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::u16string>> suffixes;
        std::string suffix;
    };
    const Case cases[] = {
        {"null, empty, set", {std::nullopt, u"", u"corp.example"}, "corp.example"},
        {"the first set one wins", {u"", u"eu.corp.example", u"corp.example"}, "eu.corp.example"},
        {"none set", {std::nullopt, u""}, ""},
        {"one adapter", {u"corp.example"}, "corp.example"},
    };
    for (const auto& c : cases) {
        const testing::CapturedLog log("debug");
        FakeHost host;
        host.suffixes = c.suffixes;
        EXPECT_EQ(FindIPAdaptersDNSSuffix(host), c.suffix) << c.name;
        EXPECT_EQ(reports(log), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(host.offeredBytes, std::vector<std::uint32_t>{15000}) << c.name;
    }
}

TEST(AdapterList, IsFetchedAgainWithTheSizeTheSystemReports) {
    FakeHost host;
    host.suffixes = {std::nullopt, u"", u"corp.example"};
    host.adapterBytesNeeded = 20000;
    const Result<AdapterList> adapters = getAdaptersAddresses(host, 0, 0);
    ASSERT_THAT(adapters, IsOk());
    // Compared before the suffix lookup below, which makes calls of its own and would add to the
    // same record.
    EXPECT_EQ(host.offeredBytes, (std::vector<std::uint32_t>{15000, 20000}));
    std::vector<std::uint32_t> indexes;
    for (const IPAdapterAddresses* adapter : adapters->records()) indexes.push_back(adapter->IfIndex);
    // layOut numbers the adapters from 1 in list order, so this shows that the chain survives the
    // second fetch whole and in order.
    EXPECT_EQ(indexes, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(FindIPAdaptersDNSSuffix(host), "corp.example");
}

TEST(AdapterList, FailureIsTheSystemErrorAndTheSuffixEmptyWithADebugMessage) {
    struct Case {
        const char* name;
        bool overflowWithoutGrowth;
        std::optional<Error> error;
        unsigned long code;
        const char* debugMessage;
        std::vector<std::uint32_t> offered;
    };
    const Case cases[] = {
        {"another error", false, systemErrorOf(232, "The pipe is being closed."), 232,
         "Error: Unable to obtain ip adapter addresses: The pipe is being closed.", {15000}},
        {"an overflow that does not grow the size", true, std::nullopt, kErrorBufferOverflow,
         "Error: Unable to obtain ip adapter addresses: The file name is too long.", {15000}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        // A successful call would find this suffix, so the empty result below can only come from
        // the failure.
        host.suffixes = {u"corp.example"};
        // Matters to the overflow case alone: 20000 exceeds the 15000 offered. A set adapterError
        // is returned before any size is compared.
        host.adapterBytesNeeded = 20000;
        host.overflowWithoutGrowth = c.overflowWithoutGrowth;
        host.adapterError = c.error;
        EXPECT_THAT(getAdaptersAddresses(host, 0, 0), HoldsSystemError(c.code)) << c.name;
        EXPECT_EQ(host.offeredBytes, c.offered) << c.name;

        // Opened only now, so that the one expected report belongs to the suffix lookup and not to
        // the direct call above.
        const testing::CapturedLog log("debug");
        EXPECT_EQ(FindIPAdaptersDNSSuffix(host), "") << c.name;
        EXPECT_EQ(reports(log), std::vector<std::string>{std::string("report information ") + c.debugMessage})
            << c.name;
    }
}

}  // namespace
}  // namespace qo::user
