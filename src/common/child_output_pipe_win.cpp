/*
 * Makes a pipe for one output stream of a child process and drains it without blocking. The write
 * end is made inheritable for the child, and takeAvailable then appends to the caller's text
 * whatever is waiting, up to a cap on the whole text.
 */
#include "common/child_output_pipe_win.h"

#include <utility>

#include "common/process.h"
#include "common/windows_error.h"

namespace qo {
namespace {

// Room for a `version` text many times over; a child that writes more waits
// for the next read.
constexpr DWORD kPipeBufferBytes = 64 * 1024;

}  // namespace

Result<ChildOutputPipe> ChildOutputPipe::create(std::string stream) {
    UniqueFileHandle read;
    UniqueFileHandle write;
    // With null attributes neither end is inheritable; only the write end is then marked so.
    if (!CreatePipe(read.put(), write.put(), nullptr, kPipeBufferBytes) ||
        !SetHandleInformation(write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        return Error::wrap("Could not make a pipe for the program's " + stream, lastSystemError());
    }
    return ChildOutputPipe(std::move(stream), std::move(read), std::move(write));
}

// Zero means that nothing is waiting or that the writers have gone; the result doesn't tell which.
Result<std::size_t> ChildOutputPipe::takeAvailable(std::string& into, std::size_t cap) {
    DWORD available = 0;
    if (!PeekNamedPipe(read_.get(), nullptr, 0, nullptr, &available, nullptr)) {
        // Every writer has gone and the pipe is empty.
        if (GetLastError() == ERROR_BROKEN_PIPE) return std::size_t{0};
        return Error::wrap("Could not read the program's " + stream_, lastSystemError());
    }
    // The cap counts what `into` already holds, which must not exceed it: with cap 100 and 90
    // held, 11 waiting bytes are refused unread.
    if (available > cap - into.size()) {
        return Error::of(ProgramOutputTooLargeError(),
                         "The program wrote more than " + std::to_string(cap) + " bytes to its " + stream_);
    }
    const std::size_t start = into.size();
    into.resize(start + available);
    std::size_t filled = 0;
    while (filled < available) {
        DWORD read = 0;
        if (!ReadFile(read_.get(), into.data() + start + filled, available - static_cast<DWORD>(filled), &read,
                      nullptr)) {
            // Drops the unfilled tail but keeps the bytes read before the failure.
            into.resize(start + filled);
            return Error::wrap("Could not read the program's " + stream_, lastSystemError());
        }
        if (read == 0) break;
        filled += read;
    }
    into.resize(start + filled);
    return filled;
}

}  // namespace qo
