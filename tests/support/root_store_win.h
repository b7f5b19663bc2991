// The machine's trusted root certificates, as an administrator changes them:
// test worlds add a CA of their own to the LocalMachine "Root" store.
#pragma once

#include <string_view>

#include "common/result.h"

namespace qo::testing {

// `pem` holds one certificate, "-----BEGIN CERTIFICATE-----" armoured.
Outcome addToRootStore(std::string_view pem);
// Success also when the certificate is not there.
Outcome removeFromRootStore(std::string_view pem);

}  // namespace qo::testing
