// Fetching a file from a server into a file on disk, through the process's
// HTTPS client and its limits.
#pragma once

#include <string>

#include "client/client.h"
#include "common/result.h"

namespace qo::update {

// GET `url` into `filePath` (created, or emptied when it exists). The
// answer's status is not looked at: whatever body comes is stored; the
// caller judges the file.
Outcome downloadFile(const client::Client& client, const std::string& filePath, const std::string& url);

}  // namespace qo::update
