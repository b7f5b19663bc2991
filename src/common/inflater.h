// Inflates deflate data as it arrives: gzip members one after another (HTTP
// answers) or one raw deflate stream (ZIP entries). The program's one owner
// of a zlib stream.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "common/result.h"

namespace qo {

enum class InflateFormat { gzip, rawDeflate };

class Inflater {
public:
    // Takes one inflated piece; returning false stops the inflating.
    using Output = std::function<bool(std::string_view piece)>;

    // Inflated data is handed out in pieces of at most this size, so that a
    // small input that inflates to a great deal never sits in memory at once.
    static constexpr std::size_t kPieceBytes = 64 * 1024;

    explicit Inflater(InflateFormat format);
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates `input` and hands what it yields to `output`. After an error
    // the stream is broken and refuses all further input; once `output` has
    // returned false, further input is ignored.
    Outcome feed(std::string_view input, const Output& output);

    // Whether the input so far ends where the data may end: gzip after a
    // whole member (or before any input), raw deflate after its final block.
    bool complete() const;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

}  // namespace qo
