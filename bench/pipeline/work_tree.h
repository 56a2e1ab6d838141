#pragma once
// The benchmarks' working folders and the check that a run left exactly the
// published tree.

#include <string>

#include "fixture.h"

namespace kestrow::bench {

// A scratch folder under the temporary path, removed with its content.
class Scratch {
  public:
    // prefix: the folder name's beginning, e.g. "kestrow_pipeline_bench_".
    explicit Scratch(const std::string& prefix);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& Path() const { return path_; }  // with a trailing '/'

  private:
    std::string path_;
};

// Empties (or makes) the folder at path; returns it with a trailing '/'.
std::string FreshDirectory(const std::string& path);

// Every published file with its size and CRC, nothing else (no archive left
// over); throws naming who left the tree otherwise.
void Verify(const Fixture& fixture, const std::string& game, const char* who);

}  // namespace kestrow::bench
