// Test hooks of the socket layer.
#pragma once
#include <string>

namespace plat::test {

// Trusts the certificates in this PEM file besides the system's roots, for
// sockets that switch to TLS from now on ("" drops it again).
void SetExtraTrustedCaFile(const std::string& pemPath);

}  // namespace plat::test
