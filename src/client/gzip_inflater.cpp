#include "client/gzip_inflater.h"

#include <zlib.h>

#include <array>
#include <optional>

namespace qo::client {
namespace {

// Window bits 15 plus 16: the gzip wrapper only.
constexpr int kGzipWindowBits = 15 + 16;

}  // namespace

struct GzipInflater::Stream {
    z_stream z{};
    bool initialised = false;
    std::optional<Error> broken;
};

GzipInflater::GzipInflater() : stream_(std::make_unique<Stream>()) {
    stream_->initialised = inflateInit2(&stream_->z, kGzipWindowBits) == Z_OK;
    if (!stream_->initialised) stream_->broken = Error("gzip: could not start the decompressor");
}

GzipInflater::~GzipInflater() {
    if (stream_->initialised) inflateEnd(&stream_->z);
}

Outcome GzipInflater::feed(std::string_view chunk, std::string& out) {
    Stream& s = *stream_;
    if (s.broken) return *s.broken;
    std::array<unsigned char, 16384> buffer;
    // zlib takes a non-const pointer but does not write through next_in.
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
    s.z.avail_in = static_cast<uInt>(chunk.size());
    while (true) {
        s.z.next_out = buffer.data();
        s.z.avail_out = static_cast<uInt>(buffer.size());
        const int result = inflate(&s.z, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - s.z.avail_out);
        if (result == Z_STREAM_END) {
            // A body may hold several gzip members one after the other.
            inflateReset(&s.z);
            if (s.z.avail_in == 0) break;
            continue;
        }
        if (result == Z_BUF_ERROR) break;  // all input taken, no output pending
        if (result != Z_OK) {
            s.broken = Error(std::string("gzip: ") + (s.z.msg != nullptr ? s.z.msg : "invalid data"));
            return *s.broken;
        }
        if (s.z.avail_in == 0 && s.z.avail_out != 0) break;
    }
    return {};
}

}  // namespace qo::client
