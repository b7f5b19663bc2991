// A pipe that carries one standard stream of a child program to this
// process (Windows build only). It has no name for another user to take, and
// a read takes only what the pipe already holds: no read waits for a writer,
// not even for a grandchild that inherited the write end and lives on.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "common/result.h"
#include "common/win_handles.h"

namespace qo {

class ChildOutputPipe {
public:
    // `stream` names it in messages ("standard output").
    static Result<ChildOutputPipe> create(std::string stream);

    // Inheritable; the child's end.
    HANDLE writeEnd() const { return write_.get(); }

    // Once the child holds its copy, so that the pipe breaks when the last
    // writer has gone.
    void closeWriteEnd() { write_.reset(); }

    // Appends what the pipe holds now to `into` and gives its length; fails
    // once `into` would grow past `cap` bytes (ProgramOutputTooLargeError).
    Result<std::size_t> takeAvailable(std::string& into, std::size_t cap);

private:
    ChildOutputPipe(std::string stream, UniqueFileHandle read, UniqueFileHandle write)
        : stream_(std::move(stream)), read_(std::move(read)), write_(std::move(write)) {}

    std::string stream_;
    UniqueFileHandle read_;
    UniqueFileHandle write_;
};

}  // namespace qo
