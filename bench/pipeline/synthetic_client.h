#pragma once
// A deterministic game-client-like tree: at full size about 300 MiB in 2,000
// files, mostly small, ten of 5-60 MiB; text, binary records and
// incompressible data.

#include <cstdint>
#include <string>

namespace kestrow::bench {

struct SyntheticSummary {
    std::uint32_t files = 0;
    std::uint64_t bytes = 0;
};

// How much of the full tree: the ten large files' sizes times large_scale
// (at least 1 MiB each), and small_files of the small ones.
struct SyntheticShape {
    double large_scale = 1.0;
    int small_files = 1990;
};

// Writes the tree below root (created). Throws std::runtime_error.
SyntheticSummary WriteSyntheticClient(const std::string& root, const SyntheticShape& shape = {});

}  // namespace kestrow::bench
