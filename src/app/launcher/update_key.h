#pragma once
// The public key this build of the launcher checks new launcher executables
// against; fixed when the program is built, never read from the environment.

namespace kestrow::app {

// Base64 Ed25519 public key; empty when the build names none.
const char* BuiltInUpdatePublicKey();

}  // namespace kestrow::app
