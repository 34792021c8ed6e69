#pragma once
// For tests that run a TLS server with a certificate authority of their own:
// the product never calls this, and certificates are checked either way.
#include <string>

namespace net {

// Every later request in this process verifies peers against the
// certificate authorities in `ca_pem` (PEM text) instead of the system's
// roots. An empty text goes back to the system's roots.
void trust_only_for_tests(std::string ca_pem);

}  // namespace net
