#pragma once
// Compressible bytes that look like a game package: records of names from a
// small vocabulary, numbers and runs of a few distinct bytes, deterministic
// for a seed.

#include <cstdint>
#include <string>

namespace kestrow::test {

inline std::string GameLikeBytes(std::size_t size, std::uint64_t seed) {
    static constexpr const char* kWords[] = {"mesh",   "texture", "Sword", "orc_", "lod1",
                                             "normal", "diffuse", "Anim",  "bone", "skin"};
    std::string out;
    out.reserve(size + 64);
    std::uint64_t state = seed * 0x9e3779b97f4a7c15ull + 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    while (out.size() < size) {
        const std::uint64_t r = next();
        out += kWords[r % 10];
        out += std::to_string((r >> 8) % 4096);
        out.append(static_cast<std::size_t>((r >> 20) % 24), static_cast<char>((r >> 28) % 4));
        for (int i = 0; i < 6; ++i) {
            out += static_cast<char>(next() & 0xFF);
        }
    }
    out.resize(size);
    return out;
}

}  // namespace kestrow::test
