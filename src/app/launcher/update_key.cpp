#include "app/launcher/update_key.h"

#ifndef KESTROW_UPDATE_PUBLIC_KEY
#error "KESTROW_UPDATE_PUBLIC_KEY must be defined by the build"
#endif

namespace kestrow::app {

const char* BuiltInUpdatePublicKey() {
    return KESTROW_UPDATE_PUBLIC_KEY;
}

}  // namespace kestrow::app
