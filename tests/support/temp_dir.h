#pragma once
// A fresh directory under the system temp folder, removed with everything in it
// when the object goes away.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrow::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of a name inside the directory (forward slashes).
    std::string File(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

// A UTF-8 text as a path, and a path as UTF-8: the launcher's strings are
// UTF-8, while a narrow string would be read in the ANSI code page on Windows.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8String(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Writes bytes to a file, creating parent directories.
void WriteFile(const std::string& path, std::string_view bytes);
// Whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::string& path);
// Deterministic pseudo-random bytes.
std::string RandomBytes(std::size_t size, std::uint32_t seed);

}  // namespace kestrow::test
