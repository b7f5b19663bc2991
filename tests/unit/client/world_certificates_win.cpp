/*
 * Reads the test world's CA certificate and adds it to the root store, naming the step if that
 * fails.
 */
#include "unit/client/world_certificates_win.h"

#include "support/root_store_win.h"
#include "unit/client/https_world.h"

namespace qo::client::testing {

Outcome trustWorldCa() {
    Outcome added = qo::testing::addToRootStore(readWorldFile("ca.pem"));
    if (!added) return Error::wrap("the world's CA could not be trusted", std::move(added).error());
    return {};
}

}  // namespace qo::client::testing
