// The steps of VerifySignedFile with the publisher and Windows' trust
// decision given, so that tests can run them over crafted signatures.
#pragma once

#include <functional>
#include <string_view>

#include "common/result.h"

namespace qo::pe {

using TrustCheck = std::function<Outcome(std::string_view path)>;

Outcome verifySignedFile(std::string_view path, std::string_view publisher, const TrustCheck& trust);

}  // namespace qo::pe
