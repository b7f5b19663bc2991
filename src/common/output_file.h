// A file written from its start, piece by piece: created, or emptied when it
// exists; long paths on Windows. Closed when the object goes, on every path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace qo {

class OutputFile {
public:
    static Result<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    Outcome write(std::string_view bytes);
    // Returns once what was written is on the disk.
    Outcome flush();
    // Through the open file, so that a file that existed before gets the
    // read-only attribute (on Windows; no write permission elsewhere) as
    // surely as a new one.
    Outcome markReadOnly();
    // Closes now, so that a failure of the close is seen.
    Outcome close();

private:
    explicit OutputFile(std::intptr_t native) : native_(native) {}

    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t native_ = kClosed;  // a HANDLE on Windows, a descriptor elsewhere
};

}  // namespace qo
