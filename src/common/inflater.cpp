#include "common/inflater.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>

namespace qo {
namespace {

// 15 window bits; plus 16 for the gzip wrapper alone, negative for none.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kRawDeflateWindowBits = -15;

// zlib counts input in 32-bit units.
constexpr std::size_t kLargestSlice = UINT_MAX;

}  // namespace

struct Inflater::Stream {
    InflateFormat format = InflateFormat::gzip;
    z_stream z{};
    bool initialised = false;
    bool inStream = false;  // part of a gzip member or of the deflate stream was taken
    bool ended = false;     // raw deflate: the final block was read
    bool stopped = false;
    std::optional<Error> broken;
    std::array<unsigned char, kPieceBytes> piece{};

    std::string name() const { return format == InflateFormat::gzip ? "gzip" : "deflate"; }

    Outcome breakWith(const std::string& reason) {
        broken = Error(name() + ": " + reason);
        return *broken;
    }

    Outcome inflateSlice(std::string_view input, const Output& output);
};

Inflater::Inflater(InflateFormat format) : stream_(std::make_unique<Stream>()) {
    stream_->format = format;
    const int windowBits = format == InflateFormat::gzip ? kGzipWindowBits : kRawDeflateWindowBits;
    stream_->initialised = inflateInit2(&stream_->z, windowBits) == Z_OK;
    if (!stream_->initialised) (void)stream_->breakWith("could not start the decompressor");
}

Inflater::~Inflater() {
    if (stream_->initialised) inflateEnd(&stream_->z);
}

bool Inflater::complete() const {
    return stream_->format == InflateFormat::gzip ? !stream_->inStream : stream_->ended;
}

Outcome Inflater::feed(std::string_view input, const Output& output) {
    Stream& s = *stream_;
    while (!input.empty()) {
        if (s.broken) return *s.broken;
        if (s.stopped) return {};
        const std::string_view slice = input.substr(0, std::min(input.size(), kLargestSlice));
        input.remove_prefix(slice.size());
        QO_TRY(s.inflateSlice(slice, output));
    }
    if (s.broken) return *s.broken;
    return {};
}

Outcome Inflater::Stream::inflateSlice(std::string_view input, const Output& output) {
    if (ended) return breakWith("data after the end of the stream");
    // zlib takes a non-const pointer but does not write through next_in.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    while (true) {
        if (z.avail_in > 0) inStream = true;
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        const int result = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = piece.size() - z.avail_out;
        if (produced > 0 && !output(std::string_view(reinterpret_cast<const char*>(piece.data()), produced))) {
            stopped = true;
            return {};
        }
        if (result == Z_STREAM_END) {
            inStream = false;
            if (format == InflateFormat::rawDeflate) {
                ended = true;
                if (z.avail_in > 0) return breakWith("data after the end of the stream");
                return {};
            }
            // A gzip body may hold several members one after the other.
            inflateReset(&z);
            if (z.avail_in == 0) return {};
            continue;
        }
        if (result == Z_BUF_ERROR) return {};  // all input taken, no output pending
        if (result != Z_OK) return breakWith(z.msg != nullptr ? z.msg : "invalid data");
        if (z.avail_in == 0 && z.avail_out != 0) return {};
    }
}

}  // namespace qo
