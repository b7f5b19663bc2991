// Where the management server is: its API URL and host name, from the
// settings' override host or a DNS SRV record of the machine's domain.
#pragma once

#include <string>

#include "common/result.h"

namespace qo::dns {

// "https://host:443".
Result<std::string> GetQuorvaneAPIURL();
Result<std::string> GetQuorvaneHost();

}  // namespace qo::dns
