/*
 * Feeds compressed data to an Inflater in various cuts and checks both the bytes handed to the
 * output callback and what complete reports. The format tests run for gzip and raw deflate alike,
 * while separate tests cover where the two differ: gzip members may follow one another, a raw
 * stream ends for good. An Inflater keeps its state between feeds, so each test uses a fresh one
 * and the order of its feeds matters. Corrupt input is checked for its error, for the output
 * delivered before it, and for the refusal of later input.
 */
#include "common/inflater.h"

#include <gtest/gtest.h>

#include <string>

#include "support/deflated.h"
#include "support/result_matchers.h"

namespace qo {
namespace {

using ::testing::StartsWith;
using testing::HasMessage;
using testing::IsOk;

using testing::gzip;
using testing::rawDeflate;

std::string compressed(InflateFormat format, const std::string& plain) {
    return format == InflateFormat::gzip ? gzip(plain) : rawDeflate(plain);
}

// Large and repetitive enough to inflate beyond one piece.
std::string sampleBody() {
    std::string body;
    // The 5000 lines come to 133,890 bytes. The changing number keeps the lines from being
    // identical.
    for (int i = 0; i < 5000; ++i) body += "{\"line\":" + std::to_string(i) + ",\"x\":\"\\u003c\"}\n";
    return body;
}

// Collects what an inflater hands out.
struct Collected {
    std::string data;
    std::size_t largestPiece = 0;
    Inflater::Output output() {
        // The callback holds a pointer to this object, so the object must outlive each feed that
        // uses it and must not be moved meanwhile.
        return [this](std::string_view piece) {
            data.append(piece);
            largestPiece = std::max(largestPiece, piece.size());
            return true;
        };
    }
};

struct FormatCase {
    const char* name;
    InflateFormat format;
};

class InflaterFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(InflaterFormatTest, InflatesInputGivenAtOnceOrByteByByteInPiecesOfBoundedSize) {
    const std::string plain = sampleBody();
    const std::string input = compressed(GetParam().format, plain);
    // Guards the test itself: with a smaller sample, the check on the largest piece would hold
    // without any splitting.
    ASSERT_GT(plain.size(), Inflater::kPieceBytes);

    Inflater atOnce(GetParam().format);
    Collected whole;
    EXPECT_THAT(atOnce.feed(input, whole.output()), IsOk());
    Inflater byteByByte(GetParam().format);
    Collected bytes;
    // One byte per feed puts a cut at each position, inside headers, codes and the gzip trailer,
    // so partial state has to survive between calls.
    for (const char byte : input) ASSERT_THAT(byteByByte.feed(std::string_view(&byte, 1), bytes.output()), IsOk());

    EXPECT_EQ(whole.data, plain);
    EXPECT_EQ(bytes.data, plain);
    EXPECT_LE(whole.largestPiece, Inflater::kPieceBytes);
    EXPECT_TRUE(atOnce.complete());
    EXPECT_TRUE(byteByByte.complete());
}

TEST_P(InflaterFormatTest, InputCutShortKeepsWhatInflatedAndIsNotComplete) {
    const std::string plain = sampleBody();
    const std::string input = compressed(GetParam().format, plain);
    Inflater inflater(GetParam().format);
    Collected out;

    // Running out of input is not an error, since more could follow. A caller learns of the cut
    // from complete alone.
    EXPECT_THAT(inflater.feed(std::string_view(input).substr(0, input.size() / 2), out.output()), IsOk());

    EXPECT_FALSE(out.data.empty());
    EXPECT_LT(out.data.size(), plain.size());
    EXPECT_EQ(out.data, plain.substr(0, out.data.size()));
    EXPECT_FALSE(inflater.complete());
}

TEST_P(InflaterFormatTest, OutputThatStopsGetsNoMoreAndLaterInputIsIgnored) {
    // 8 MiB of zeros deflate to about 8 KiB: the inflater must not hold
    // them all before the output can refuse them.
    const std::string input = compressed(GetParam().format, std::string(8 << 20, '\0'));
    Inflater inflater(GetParam().format);
    int pieces = 0;
    const Inflater::Output stopAtOnce = [&pieces](std::string_view) {
        ++pieces;
        return false;
    };

    EXPECT_THAT(inflater.feed(input, stopAtOnce), IsOk());
    // The output has already refused, so this feed succeeds without calling it; a call would raise
    // pieces to 2.
    EXPECT_THAT(inflater.feed(input, stopAtOnce), IsOk());

    EXPECT_EQ(pieces, 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, InflaterFormatTest,
                         ::testing::Values(FormatCase{"Gzip", InflateFormat::gzip},
                                           FormatCase{"RawDeflate", InflateFormat::rawDeflate}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(GzipInflater, InflatesMembersOneAfterTheOtherAndIsCompleteOnlyBetweenThem) {
    const std::string second = gzip("second");
    Inflater inflater(InflateFormat::gzip);
    Collected out;

    EXPECT_TRUE(inflater.complete()) << "an empty body is a whole one";
    // A gzip header is at least 10 bytes long, so four bytes leave the second member open in the
    // middle of its header.
    ASSERT_THAT(inflater.feed(gzip("first,") + second.substr(0, 4), out.output()), IsOk());
    EXPECT_FALSE(inflater.complete());
    ASSERT_THAT(inflater.feed(second.substr(4), out.output()), IsOk());

    EXPECT_EQ(out.data, "first,second");
    EXPECT_TRUE(inflater.complete());
}

TEST(RawDeflateInflater, IsCompleteOnlyAfterTheFinalBlockAndRefusesDataAfterIt) {
    Inflater inflater(InflateFormat::rawDeflate);
    Collected out;

    // Differs from gzip, where zero bytes of input already count as complete.
    EXPECT_FALSE(inflater.complete()) << "a deflate stream has at least one block";
    ASSERT_THAT(inflater.feed(rawDeflate("entry"), out.output()), IsOk());
    EXPECT_TRUE(inflater.complete());
    // Raw deflate has no members, so even one byte after the final block is an error.
    EXPECT_THAT(inflater.feed("x", out.output()), HasMessage("deflate: data after the end of the stream"));

    EXPECT_EQ(out.data, "entry");
}

std::string withLastByteFlipped(std::string data, std::size_t fromEnd) {
    // fromEnd counts from 0 at the last byte, so 5 picks the sixth from the end. It must be less
    // than the size. XOR with a nonzero value is sure to change the byte.
    data[data.size() - 1 - fromEnd] = static_cast<char>(data[data.size() - 1 - fromEnd] ^ 0x55);
    return data;
}

struct CorruptCase {
    const char* name;
    InflateFormat format;
    std::string input;
    // What reached the output before the error was found. A wrong checksum shows up in the
    // trailer, after the whole body has been handed out, so that row keeps its text.
    std::string keptOutput;
};

class InflaterCorruptTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(InflaterCorruptTest, RefusesCorruptDataAndStaysBroken) {
    const CorruptCase& c = GetParam();
    Inflater inflater(c.format);
    Collected out;

    EXPECT_THAT(inflater.feed(c.input, out.output()),
                HasMessage(StartsWith(c.format == InflateFormat::gzip ? "gzip: " : "deflate: ")));
    // This input is valid on its own, so the refusal can come only from the state left by the
    // first feed.
    EXPECT_FALSE(inflater.feed(compressed(c.format, "later"), out.output()).ok()) << "a broken stream stays broken";

    EXPECT_EQ(out.data, c.keptOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InflaterCorruptTest,
    ::testing::Values(CorruptCase{"NotGzipAtAll", InflateFormat::gzip, "{\"plain\":\"json\"}", ""},
                      CorruptCase{"GarbageAfterAGzipMember", InflateFormat::gzip, gzip("body") + "trailing", "body"},
                      // The trailer's CRC-32 is the 8th to 5th byte from the end.
                      CorruptCase{"GzipMemberWithAWrongChecksum", InflateFormat::gzip,
                                  withLastByteFlipped(gzip("checked body"), 5), "checked body"},
                      // Block type 3 does not exist.
                      CorruptCase{"ReservedDeflateBlockType", InflateFormat::rawDeflate, "\xff\xff\xff", ""}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace qo
