/*
 * Provides test file helpers. TempDir creates a uniquely named folder under the system temp
 * directory and removes the whole tree on destruction. File, WriteFile and ReadFile route paths
 * through Utf8Path so UTF-8 names work on every platform. RandomBytes gives reproducible content
 * from a seed.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kestrow::test {

TempDir::TempDir() {
    // A fresh name of its own; create_directory fails when it exists already.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 gen(seed());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "kestrow-test-";
        for (int i = 0; i < 8; ++i)
            name += kLetters[gen() % (sizeof kLetters - 1)];
        std::error_code ec;
        // create_directory returns false for an existing name, so a collision just tries another
        // name; the loop gives up after 100 attempts.
        if (std::filesystem::create_directory(base / name, ec) && !ec) {
            path_ = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(std::string_view name) const {
    return Utf8String(path_ / Utf8Path(name));
}

void WriteFile(const std::string& path, std::string_view bytes) {
    const std::filesystem::path p = Utf8Path(path);
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checks open and write failures together after the write.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(Utf8Path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen() & 0xFF);
    return out;
}

}  // namespace kestrow::test
