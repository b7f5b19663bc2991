#include "client/gzip_inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace qo::client {
namespace {

std::string gzip(const std::string& plain) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(plain.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Large and repetitive enough to inflate beyond one internal buffer.
std::string sampleBody() {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += "{\"line\":" + std::to_string(i) + ",\"x\":\"\\u003c\"}\n";
    return body;
}

TEST(GzipInflater, InflatesABodyGivenAtOnce) {
    const std::string plain = sampleBody();
    GzipInflater inflater;
    std::string out;
    ASSERT_TRUE(inflater.feed(gzip(plain), out).ok());
    EXPECT_EQ(out, plain);
}

TEST(GzipInflater, InflatesABodyArrivingByteByByte) {
    const std::string plain = sampleBody();
    const std::string compressed = gzip(plain);
    GzipInflater inflater;
    std::string out;
    for (const char byte : compressed) ASSERT_TRUE(inflater.feed(std::string_view(&byte, 1), out).ok());
    EXPECT_EQ(out, plain);
}

TEST(GzipInflater, InflatesMembersOneAfterTheOther) {
    GzipInflater inflater;
    std::string out;
    ASSERT_TRUE(inflater.feed(gzip("first,") + gzip("second"), out).ok());
    EXPECT_EQ(out, "first,second");
}

TEST(GzipInflater, EmptyBodyIsEmpty) {
    GzipInflater inflater;
    std::string out;
    ASSERT_TRUE(inflater.feed("", out).ok());
    EXPECT_EQ(out, "");
}

TEST(GzipInflater, TruncatedBodyKeepsWhatInflated) {
    const std::string plain = sampleBody();
    const std::string compressed = gzip(plain);
    GzipInflater inflater;
    std::string out;
    ASSERT_TRUE(inflater.feed(std::string_view(compressed).substr(0, compressed.size() / 2), out).ok());
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), plain.size());
    EXPECT_EQ(out, plain.substr(0, out.size()));
}

TEST(GzipInflater, RefusesDataThatIsNotGzip) {
    GzipInflater inflater;
    std::string out;
    EXPECT_FALSE(inflater.feed("{\"plain\":\"json\"}", out).ok());
    EXPECT_FALSE(inflater.feed(gzip("later"), out).ok()) << "a broken stream stays broken";
    EXPECT_EQ(out, "");
}

TEST(GzipInflater, RefusesGarbageAfterAMember) {
    GzipInflater inflater;
    std::string out;
    EXPECT_FALSE(inflater.feed(gzip("body") + "trailing", out).ok());
    EXPECT_EQ(out, "body");
}

}  // namespace
}  // namespace qo::client
