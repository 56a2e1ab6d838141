#include "app/publish/signing.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/publish/command_line.h"
#include "app/publish/source_tree.h"
#include "selfupdate/update_signature.h"

namespace kestrow::publish {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace

std::string WriteNewKeyFile(const std::string& path) {
    const selfupdate::UpdateKeyPair keys = selfupdate::GenerateUpdateKeyPair();
    std::error_code ec;
    if (fs::exists(path, ec) || fs::is_symlink(path, ec))
        throw PublishError("\"" + path + "\" exists; a key file is never overwritten");
    {
        // Created empty and closed to the group and others before the secret
        // goes in.
        std::ofstream create(path, std::ios::binary);
        if (!create)
            throw PublishError("cannot create \"" + path + "\"");
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec)
        throw PublishError("cannot restrict \"" + path + "\": " + ec.message());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << selfupdate::FormatKeyFile(keys);
    out.close();
    if (!out)
        throw PublishError("cannot write \"" + path + "\"");
    return keys.public_key;
}

std::string ReadSecretKey(const std::string& key_file) {
    const std::optional<std::string> key_text = ReadWhole(key_file);
    if (!key_text)
        throw UsageError("--sign-key \"" + key_file + "\" is not a readable file");
    try {
        return selfupdate::ParseKeyFile(*key_text).secret_key;
    } catch (const selfupdate::ESignatureError& e) {
        throw UsageError("--sign-key \"" + key_file + "\": " + e.what());
    }
}

std::string SignFile(const std::string& file, const std::string& key_file) {
    const std::string secret_key = ReadSecretKey(key_file);
    const std::optional<std::string> bytes = ReadWhole(file);
    if (!bytes)
        throw PublishError("cannot read \"" + file + "\"");
    return selfupdate::SignUpdate(*bytes, secret_key);
}

}  // namespace kestrow::publish
