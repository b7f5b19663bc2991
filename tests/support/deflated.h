// Compressed test data, made with zlib, for the tests of what inflates it.
#pragma once

#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace qo::testing {

// `windowBits` as zlib takes them: 15 + 16 for gzip, -15 for raw deflate.
inline std::string deflated(std::string_view plain, int windowBits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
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

inline std::string gzip(std::string_view plain) { return deflated(plain, 15 + 16); }
inline std::string rawDeflate(std::string_view plain) { return deflated(plain, -15); }

}  // namespace qo::testing
