/*
 * Builds errors that carry a typed kind beside the message, so that code can read the service name
 * or beats type without parsing the text.
 */
#include "api/errors.h"

namespace qo::api {

Error beatServiceIsPendingError() { return Error::of(BeatServiceIsPendingError(), "Service is in pending status"); }

Error servicePendingTimeoutError(const std::string& serviceName) {
    return Error::of(ServicePendingTimeoutError(serviceName), "Service [" + serviceName + "] pending timeout");
}

Error beatsConfigDoesNotExistError(const beats::BeatsType& beatsType) {
    return Error::of(BeatsConfigDoesNotExistError(beatsType), "Remote api: config for " + beatsType + " does not exist");
}

}  // namespace qo::api
