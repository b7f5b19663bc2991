// The beats error kinds that callers test for through the wrapping, and the
// functions that build them with their messages made from their fields.
#pragma once

#include <string>
#include <utility>

#include "beats/beats.h"
#include "common/error.h"

namespace qo::beats {

// "Service [<name>] can not be started"
struct ServiceCanNotBeStartedError : ErrorKind {
    explicit ServiceCanNotBeStartedError(std::string name) : ServiceName(std::move(name)) {}
    std::string ServiceName;
};

// "Service [<name>] can not be stopped"
struct ServiceCanNotBeStoppedError : ErrorKind {
    explicit ServiceCanNotBeStoppedError(std::string name) : ServiceName(std::move(name)) {}
    std::string ServiceName;
};

// "Service [<type>] binary path <path> does not exist"
struct ServiceBinaryHasUnexpectedPathError : ErrorKind {
    ServiceBinaryHasUnexpectedPathError(BeatsType type, std::string path)
        : beatsType(std::move(type)), Path(std::move(path)) {}
    BeatsType beatsType;
    std::string Path;
};

Error serviceCanNotBeStarted(const std::string& serviceName);
Error serviceCanNotBeStopped(const std::string& serviceName);
// `why` (a failed start, a status) is kept as the cause; the message is the
// kind's alone.
Error serviceBinaryHasUnexpectedPath(const BeatsType& beatsType, const std::string& path, Error why);

}  // namespace qo::beats
