/*
 * Gives the benchmarks their scratch folders and checks a run's result. Scratch owns a unique
 * temporary folder for its lifetime, and FreshDirectory empties a folder before each piece. Verify
 * compares a folder with the published files by size, CRC and count.
 */
#include "work_tree.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "archive/crc32.h"
#include "platform/env.h"
#include "platform/files.h"

namespace kestrow::bench {

namespace fs = std::filesystem;

Scratch::Scratch(const std::string& prefix) {
    std::string path = platform::TempPath() + prefix + "XXXXXX";
    // mkdtemp writes the unique name over the trailing XXXXXX in the string's own buffer.
    if (::mkdtemp(path.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = path + "/";
}

Scratch::~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string FreshDirectory(const std::string& path) {
    fs::remove_all(path);
    fs::create_directories(path);
    return path + "/";
}

void Verify(const Fixture& fixture, const std::string& game, const char* who) {
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        if (entry.is_regular_file())
            ++files;
    }
    for (const PublishedFile& f : fixture.files) {
        const std::string path = game + platform::GameToHostPath(f.name);
        std::error_code ec;
        // Short-circuiting reads the CRC only when the size matched and no error was set.
        if (fs::file_size(path, ec) != f.size || ec || archive::FileCRC32(path) != f.crc)
            throw std::runtime_error(std::string(who) + " left a wrong \"" + f.name + "\"");
    }
    // Counts regular files at any depth, so a leftover archive fails here even when every
    // published file matched.
    if (files != fixture.files.size()) {
        throw std::runtime_error(std::string(who) + " left " + std::to_string(files) +
                                 " files, expected " + std::to_string(fixture.files.size()));
    }
}

}  // namespace kestrow::bench
