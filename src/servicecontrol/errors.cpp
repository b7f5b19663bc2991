/*
 * Builds the error for an unknown service name: the error kind carries the name in full for
 * callers to read, while the message quotes only an excerpt of it.
 */
#include "servicecontrol/errors.h"

#include "common/outside_text.h"

namespace qo::servicecontrol {
namespace {

// The name may be one the server sent.
std::string message(const std::string& name) {
    return "Service [" + excerpt(name, kQuotedCharacters) + "] does not exist";
}

}  // namespace

Error serviceDoesNotExist(const std::string& name, Error managerAnswer) {
    return Error::of(ServiceDoesNotExistError(name), message(name), std::move(managerAnswer));
}

Error serviceDoesNotExist(const std::string& name) { return Error::of(ServiceDoesNotExistError(name), message(name)); }

}  // namespace qo::servicecontrol
