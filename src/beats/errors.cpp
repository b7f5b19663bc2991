/*
 * Builds each error from a typed kind, which callers can test for, and a message made from the
 * same fields, so the two agree. The binary path error also carries the error that led to it.
 */
#include "beats/errors.h"

#include <utility>

namespace qo::beats {

Error serviceCanNotBeStarted(const std::string& serviceName) {
    return Error::of(ServiceCanNotBeStartedError(serviceName), "Service [" + serviceName + "] can not be started");
}

Error serviceCanNotBeStopped(const std::string& serviceName) {
    return Error::of(ServiceCanNotBeStoppedError(serviceName), "Service [" + serviceName + "] can not be stopped");
}

Error serviceBinaryHasUnexpectedPath(const BeatsType& beatsType, const std::string& path, Error why) {
    return Error::of(ServiceBinaryHasUnexpectedPathError(beatsType, path),
                     "Service [" + beatsType + "] binary path " + path + " does not exist", std::move(why));
}

}  // namespace qo::beats
