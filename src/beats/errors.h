// The beats error kinds as error values, each with its message made from
// its fields.
#pragma once

#include <string>

#include "beats/beats.h"
#include "common/error.h"

namespace qo::beats {

Error serviceCanNotBeStarted(const std::string& serviceName);
Error serviceCanNotBeStopped(const std::string& serviceName);
// `why` (a failed start, a status) is kept as the cause; the message is the
// kind's alone.
Error serviceBinaryHasUnexpectedPath(const BeatsType& beatsType, const std::string& path, Error why);

}  // namespace qo::beats
