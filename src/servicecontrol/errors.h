// A service that the service control manager does not know, as an error
// kind that callers test for through any wrapping.
#pragma once

#include <string>

#include "common/error.h"

namespace qo::servicecontrol {

// "Service [<name>] does not exist"
struct ServiceDoesNotExistError : ErrorKind {
    explicit ServiceDoesNotExistError(std::string name) : svcName(std::move(name)) {}
    std::string svcName;
};

// The manager's answer that it knows no service `name` stays the cause.
Error serviceDoesNotExist(const std::string& name, Error managerAnswer);
// For a name that is refused before the manager is asked.
Error serviceDoesNotExist(const std::string& name);

}  // namespace qo::servicecontrol
