#pragma once
// The public keys this build of the launcher trusts; fixed when the program is
// built, never read from the environment.

#include <string>

namespace kestrow::app {

// Base64 Ed25519 public keys joined by commas; empty when the build names
// none. More than one while the service moves to a new key.
const char* BuiltInUpdatePublicKeys();

// The first of them: the key the launcher executable's own signature is
// checked with until the self-update takes its file from the signed release.
std::string BuiltInUpdatePublicKey();

}  // namespace kestrow::app
