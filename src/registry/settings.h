// The settings store: every setting and piece of persistent state is a text
// value under HKLM\SOFTWARE\Zentaqo\Quorvane Orchestrator, opened (or
// created) for each operation and closed before it returns.
#pragma once

#include <chrono>
#include <string>

#include "common/error.h"
#include "common/result.h"

namespace qo::registry {

// A value that cannot be read (absent, of another type, unreadable).
struct KeyDoesNotExistError : ErrorKind {
    explicit KeyDoesNotExistError(std::string keyName) : KeyName(std::move(keyName)) {}
    std::string KeyName;
};

std::string GetLogLevel();
bool ValidateServerCertificate();
void SaveValidateServerCertificate(bool validate);
Result<std::string> GetAgentUUID();
Result<std::chrono::seconds> GetCheckInterval();

}  // namespace qo::registry
