// A file opened for reading as a ByteSource.
#pragma once

#include <string_view>

#include "common/win_handles.h"
#include "pe/byte_source.h"

namespace qo::pe {

class FileBytes final : public ByteSource {
public:
    static Result<FileBytes> open(std::string_view path);

    std::uint64_t size() const override { return size_; }
    Outcome readAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    // Private, so that callers go through open, which can return an error where a constructor
    // cannot.
    FileBytes(UniqueFileHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    UniqueFileHandle file_;
    // Fixed at construction; size() returns it without asking the file again.
    std::uint64_t size_;
};

}  // namespace qo::pe
