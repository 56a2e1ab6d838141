/*
 * Add hashes each chunk and refuses any chunk that would go past the signed size; Finish checks
 * the total and the digest once.
 */
#include "trust/stream_verifier.h"

#include <utility>

namespace kestrow::trust {

StreamVerifier::StreamVerifier(HashedFile expected, std::string what)
    : expected_(expected), what_(std::move(what)) {}

void StreamVerifier::Add(const void* data, std::size_t size) {
    if (finished_)
        throw ETrustError("The " + what_ + " got bytes after its end");
    // Checked before hashing, so a refused chunk is neither hashed nor counted. received_ never
    // passes expected_.size, so Remaining never wraps.
    if (size > Remaining())
        throw ETrustError("The " + what_ + " is longer than the signed size of " +
                          std::to_string(expected_.size) + " bytes");
    hasher_.Update(data, size);
    received_ += size;
}

void StreamVerifier::Finish() {
    if (finished_)
        throw ETrustError("The " + what_ + " was finished twice");
    // Set first, so a Finish that fails cannot be tried again.
    finished_ = true;
    if (received_ != expected_.size)
        throw ETrustError("The " + what_ + " has " + std::to_string(received_) +
                          " bytes, the signed release says " + std::to_string(expected_.size));
    if (hasher_.Final() != expected_.sha256)
        throw ETrustError("The " + what_ + " does not match the signed SHA-256");
}

}  // namespace kestrow::trust
