// Any bytes as a release statement: the strict reader either refuses them
// with its error or reads a statement that writes back to exactly the same
// bytes (one spelling per statement, so what was signed is what is used).
// The signature check runs on the same bytes with a fixed key and must
// refuse them (no input carries that key's signature) without crashing.

#include <cstdint>
#include <string>
#include <string_view>

#include "trust/release_statement.h"
#include "trust/statement_check.h"

namespace {

using namespace kestrow::trust;

void Require(bool condition) {
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const ReleaseStatement statement = ParseReleaseStatement(bytes);
        Require(statement.serial > 0 && statement.expires > statement.created);
        Require(FormatReleaseStatement(statement) == bytes);
    } catch (const ETrustError&) {
    }
    // The statement up to the first line of "=" signs, the signature after it.
    const std::size_t cut = bytes.find("\n===\n");
    const std::string_view statement = bytes.substr(0, cut);
    const std::string_view signature =
        cut == std::string_view::npos ? std::string_view{} : bytes.substr(cut + 5);
    static const TrustPolicy policy{
        ParseTrustedKeys("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="), 0, 1797163200};
    try {
        VerifyReleaseStatement(statement, signature, policy);
        Require(false);
    } catch (const ETrustError&) {
    }
    return 0;
}
