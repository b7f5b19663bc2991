// The api's error kinds that callers test for through the wrapping, and the
// functions that build them with their messages.
#pragma once

#include <string>
#include <utility>

#include "beats/beats.h"
#include "common/error.h"

namespace qo::api {

// "Service is in pending status": a beats service state outside the known ones.
struct BeatServiceIsPendingError : ErrorKind {};

// "Service [<name>] pending timeout"
struct ServicePendingTimeoutError : ErrorKind {
    explicit ServicePendingTimeoutError(std::string name) : ServiceName(std::move(name)) {}
    std::string ServiceName;
};

// "Remote api: config for <type> does not exist"
struct BeatsConfigDoesNotExistError : ErrorKind {
    explicit BeatsConfigDoesNotExistError(beats::BeatsType type) : beatsType(std::move(type)) {}
    beats::BeatsType beatsType;
};

// "Malformed version: <text>": the text is not of the accepted form.
struct MalformedVersionError : ErrorKind {
    explicit MalformedVersionError(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

// "Error parsing version: <text>": a digit group does not fit a signed 64-bit integer.
struct VersionNumberTooLargeError : ErrorKind {
    explicit VersionNumberTooLargeError(std::string text) : Text(std::move(text)) {}
    std::string Text;
};

Error beatServiceIsPendingError();
Error servicePendingTimeoutError(const std::string& serviceName);
Error beatsConfigDoesNotExistError(const beats::BeatsType& beatsType);

}  // namespace qo::api
