#pragma once
// Checks bytes as they arrive against what a signed release promises: never
// more than the promised size (so a download can stop at the first byte too
// many), and at the end exactly that size with that SHA-256.

#include <cstddef>
#include <cstdint>
#include <string>

#include "trust/sha256.h"

namespace kestrow::trust {

class StreamVerifier {
  public:
    // what names the bytes in messages ("archive \"system\\l2.ini.lzma\"").
    StreamVerifier(HashedFile expected, std::string what);

    // Throws ETrustError when these bytes would go past the promised size;
    // the bytes are then not taken.
    void Add(const void* data, std::size_t size);

    // Throws ETrustError unless exactly the promised bytes arrived.
    void Finish();

    std::uint64_t Received() const { return received_; }
    // Bytes that may still come.
    std::uint64_t Remaining() const { return expected_.size - received_; }

  private:
    HashedFile expected_;
    std::string what_;
    Sha256 hasher_;
    std::uint64_t received_ = 0;
    bool finished_ = false;
};

}  // namespace kestrow::trust
