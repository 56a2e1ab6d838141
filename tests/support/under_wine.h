#pragma once
// Whether this test program is a Windows program running under Wine, for the
// few cases whose outcome Wine cannot produce (each says why).

namespace kestrow::test {

bool UnderWine();

}  // namespace kestrow::test
