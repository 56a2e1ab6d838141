/*
 * Lists and checks the files of a publish source folder. ListSourceFiles walks the tree and keeps
 * regular files. It rejects names a Windows client, the archive address or the catalogue cannot
 * hold, sorts by relative path and rejects names equal after ASCII case folding. CheckArchiveNames
 * then rejects a file whose name plus ".lzma" matches another file or folder. ToCatalogueName
 * gives the catalogue form with backslashes.
 */
#include "app/publish/source_tree.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "platform/ascii_case.h"
#include "platform/text_rules.h"
#include "platform/utf8_path.h"

namespace kestrow::publish {
namespace {

// Not allowed in Windows file names, or not passed through by the launcher's
// archive address rule (only spaces are escaped there).
constexpr const char* kUnservable = "<>:\"|?*#%";

// Case-insensitive: "con" and "Nul" match, and "COM1" to "COM9" and "LPT1" to "LPT9" match. "COM0"
// and "COM10" do not.
bool IsDeviceName(std::string_view stem) {
    for (const char* name : {"CON", "PRN", "AUX", "NUL"}) {
        if (platform::EqualsIgnoringAsciiCase(stem, name))
            return true;
    }
    return stem.size() == 4 &&
           (platform::StartsWithIgnoringAsciiCase(stem, "COM") ||
            platform::StartsWithIgnoringAsciiCase(stem, "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}
// Why a Windows client could not hold this relative path, or empty.
std::string WindowsPathProblem(const std::string& relative) {
    // The loop runs while start <= size, so the last segment is checked even when the path ends
    // with '/'. start = end + 1 then passes the size and ends the loop.
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        const std::string segment = relative.substr(start, end - start);
        // For example "a./b" or "b /c" is rejected, since the client would store a different name.
        if (!segment.empty() && (segment.back() == '.' || segment.back() == ' ')) {
            return "ends a name with a dot or a space, which Windows drops";
        }
        // The stem is the text before the first dot, so "nul.txt" and "aux.tar.gz" are rejected
        // but "x.con" is not.
        if (IsDeviceName(segment.substr(0, segment.find('.')))) {
            return "uses a Windows device name";
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

bool IsCatalogueSafeName(const std::string& name) {
    // Bytes below 0x20 and DEL count as control characters. Bytes from 0x80 up pass this test but
    // must form valid UTF-8.
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    return platform::IsValidUtf8(name) && std::none_of(name.begin(), name.end(), control);
}

std::string ToCatalogueName(std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

std::vector<SourceFile> ListSourceFiles(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<SourceFile> files;
    std::error_code ec;
    // With no options, symlinks to folders are listed but not descended into.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) {
        throw PublishError("cannot list \"" + platform::PathText(root) + "\": " + ec.message());
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        // An error from increment() is thrown here on the next pass.
        if (ec) {
            throw PublishError("cannot list \"" + platform::PathText(root) + "\": " + ec.message());
        }
        const fs::directory_entry& entry = *it;
        // is_regular_file follows links, so a link to a regular file is published. An error reads
        // as false and the entry is skipped.
        if (!entry.is_regular_file(ec)) {
            continue;  // directories are implied by their files; others are not content
        }
        SourceFile file;
        file.path = entry.path();
        // Generic form: relative paths use '/' on every host.
        file.relative = platform::GenericPathText(entry.path().lexically_relative(root));
        // ToCatalogueName turns '/' into '\\', so a backslash inside a name would read as an extra
        // folder separator in the catalogue.
        if (file.relative.find('\\') != std::string::npos) {
            throw PublishError("file name holds a backslash: \"" + file.relative + "\"");
        }
        // The message quotes the first offending character only.
        if (const auto bad = file.relative.find_first_of(kUnservable); bad != std::string::npos) {
            throw PublishError("file name \"" + file.relative + "\" holds '" + file.relative[bad] +
                               "', which a Windows client or the archive address cannot carry");
        }
        if (const std::string problem = WindowsPathProblem(file.relative); !problem.empty()) {
            throw PublishError("file name \"" + file.relative + "\" " + problem);
        }
        if (!IsCatalogueSafeName(file.relative)) {
            throw PublishError("file name is not valid UTF-8 text: \"" + file.relative + "\"");
        }
        file.catalogue_name = ToCatalogueName(file.relative);
        file.size = entry.file_size(ec);
        if (ec) {
            throw PublishError("cannot read the size of \"" + platform::PathText(file.path) +
                               "\": " + ec.message());
        }
        files.push_back(std::move(file));
    }
    // The sort is bytewise by relative path, which makes the returned order the same on every
    // host.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    // Windows folds letter case: two such names would be one file on a client.
    std::vector<std::pair<std::string, std::size_t>> folded;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Each folded name keeps its index so the message can quote both names as written. For
        // example "Data/A.txt" and "data/a.txt" fold to the same name and sit next to each other
        // after sorting.
        folded.emplace_back(platform::LowerAsciiText(files[i].relative), i);
    }
    std::sort(folded.begin(), folded.end());
    for (std::size_t i = 1; i < folded.size(); ++i) {
        if (folded[i].first == folded[i - 1].first) {
            throw PublishError("\"" + files[folded[i - 1].second].relative + "\" and \"" +
                               files[folded[i].second].relative + "\" differ only in letter case");
        }
    }
    return files;
}

// Expects the files of ListSourceFiles. It throws once, naming every colliding pair.
void CheckArchiveNames(const std::vector<SourceFile>& files) {
    // Every file and every folder above it, folded; the first file that
    // brings a name in stands for it.
    std::map<std::string, const SourceFile*> occupied;
    for (const SourceFile& f : files) {
        const std::string folded = platform::LowerAsciiText(f.relative);
        occupied.emplace(folded, &f);
        // Adds each folder prefix: "a/b/c" occupies "a" and "a/b" as well as "a/b/c".
        for (std::size_t slash = folded.find('/'); slash != std::string::npos;
             slash = folded.find('/', slash + 1)) {
            occupied.emplace(folded.substr(0, slash), &f);
        }
    }
    std::string pairs;
    for (const SourceFile& f : files) {
        // For example, files "x" and "x.lzma" collide. So do a file "a" and a file "a.lzma/b",
        // because the folder "a.lzma" is occupied.
        const auto it = occupied.find(platform::LowerAsciiText(f.relative) + ".lzma");
        if (it != occupied.end()) {
            // Pairs are joined with "; " so all collisions appear in one error.
            pairs += pairs.empty() ? "" : "; ";
            pairs += "\"" + platform::PathText(f.path) + "\" and \"" +
                     platform::PathText(it->second->path) + "\"";
        }
    }
    if (!pairs.empty()) {
        throw PublishError(pairs +
                           " cannot both be published: on a player's disk the archive of the "
                           "first (its name + \".lzma\") takes the place of the second");
    }
}

}  // namespace kestrow::publish
