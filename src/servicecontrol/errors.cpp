#include "servicecontrol/errors.h"

namespace qo::servicecontrol {
namespace {

std::string message(const std::string& name) { return "Service [" + name + "] does not exist"; }

}  // namespace

Error serviceDoesNotExist(const std::string& name, Error managerAnswer) {
    return Error::of(ServiceDoesNotExistError(name), message(name), std::move(managerAnswer));
}

Error serviceDoesNotExist(const std::string& name) { return Error::of(ServiceDoesNotExistError(name), message(name)); }

}  // namespace qo::servicecontrol
