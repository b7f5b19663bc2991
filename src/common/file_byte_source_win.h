// A file opened for reading as a ByteSource (Windows build only).
#pragma once

#include <string_view>

#include "common/byte_source.h"
#include "common/win_handles.h"

namespace qo {

class FileByteSource final : public ByteSource {
public:
    // Opens `path` in its long form, so deep paths are not cut at MAX_PATH.
    static Result<FileByteSource> open(std::string_view path);

    std::uint64_t size() const override { return size_; }
    Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    FileByteSource(UniqueFileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    UniqueFileHandle file_;
    std::uint64_t size_;
};

}  // namespace qo
