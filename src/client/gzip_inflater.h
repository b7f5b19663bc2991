// Inflates a gzip-encoded answer body as it arrives, for servers whose
// compressed answers the transport does not decompress itself.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo::client {

class GzipInflater {
public:
    GzipInflater();
    ~GzipInflater();
    GzipInflater(const GzipInflater&) = delete;
    GzipInflater& operator=(const GzipInflater&) = delete;

    // Appends what `chunk` inflates to `out`. After an error the stream is
    // broken and further chunks are refused; `out` keeps what came before.
    // A body cut short inside a member is no error: what arrived is kept.
    Outcome feed(std::string_view chunk, std::string& out);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

}  // namespace qo::client
