// The kinds of the client's own failures, so that callers and tests can tell
// them apart through the wrapping.
#pragma once

#include "common/error.h"

namespace qo::client {

// A limit of the request passed: the whole request's, or that of one
// connection or one TLS handshake on its way.
struct TimeLimitError : ErrorKind {};

// The answer body holds more than the request may take.
struct AnswerTooLargeError : ErrorKind {};

// The answer body ended before its end: the connection closed before the
// announced length, or its gzip data stops midway.
struct AnswerCutShortError : ErrorKind {};

// The server's certificate chain holds none of the pinned certificates.
struct ServerCertificateMismatchError : ErrorKind {};

}  // namespace qo::client
