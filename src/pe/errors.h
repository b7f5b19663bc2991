// The error kinds of signed-file verification. Callers only tell success
// from failure; the message carries the whole story, the cause's message
// copied into it and the cause itself not kept.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace qo::pe {

struct MissingCertError : ErrorKind {
    explicit MissingCertError(std::string filePath) : path(std::move(filePath)) {}
    std::string path;
};

struct PeError : ErrorKind {};

inline Error missingCertError(std::string_view path) {
    return Error::of(MissingCertError(std::string(path)), "File " + std::string(path) + " does not contain any certificate");
}

inline Error peError(std::string message) { return Error::of(PeError(), std::move(message)); }

inline Error peError(std::string_view context, const Error& cause) {
    return peError(std::string(context) + ": " + cause.message());
}

}  // namespace qo::pe
