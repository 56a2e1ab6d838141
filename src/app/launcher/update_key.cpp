/*
 * Exposes the key list that the build puts in KESTROW_UPDATE_PUBLIC_KEY, and the first parsed key
 * of that list as text.
 */
#include "app/launcher/update_key.h"

#include "trust/keys.h"

#ifndef KESTROW_UPDATE_PUBLIC_KEY
#error "KESTROW_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace kestrow::app {

const char* BuiltInUpdatePublicKeys() {
    return KESTROW_UPDATE_PUBLIC_KEY;
}

std::string BuiltInUpdatePublicKey() {
    // The build checked every key, so this reads.
    const std::vector<trust::PublicKey> keys = trust::ParseTrustedKeys(BuiltInUpdatePublicKeys());
    // An empty key list gives an empty string, which means no key.
    return keys.empty() ? std::string() : trust::PublicKeyText(keys.front());
}

}  // namespace kestrow::app
