/*
 * A POSIX build is never a Windows program, so this always returns false.
 */
#include "support/under_wine.h"

namespace kestrow::test {

bool UnderWine() {
    return false;
}

}  // namespace kestrow::test
