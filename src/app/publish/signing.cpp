/*
 * Creates key files, reads their secret key and signs files with it. ReadWhole loads a whole file
 * or reports nullopt, and each caller chooses which error to throw. WriteNewKeyFile generates the
 * pair, refuses any existing path, creates the file empty, narrows it to its owner, and only then
 * writes the key text. SignFile reads the key before the file to sign, so a bad key file is
 * reported first.
 */
#include "app/publish/signing.h"

#include <filesystem>

#include "app/publish/command_line.h"
#include "app/publish/source_tree.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf8_path.h"
#include "selfupdate/update_signature.h"

namespace kestrow::publish {
namespace {

namespace fs = std::filesystem;

// The string is sized from Size() and then cut to the bytes actually read, so a short read leaves
// no trailing zero bytes. Any platform::Error becomes nullopt.
std::optional<std::string> ReadWhole(const std::string& path) {
    try {
        platform::FileStream in(path, platform::OpenMode::Read, platform::ShareMode::DenyWrite);
        std::string bytes(static_cast<std::size_t>(in.Size()), '\0');
        bytes.resize(static_cast<std::size_t>(in.Read(bytes.data(), in.Size())));
        return bytes;
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

}  // namespace

std::string WriteNewKeyFile(const std::string& path) {
    const selfupdate::UpdateKeyPair keys = selfupdate::GenerateUpdateKeyPair();
    const fs::path host_path = platform::Utf8Path(path);
    std::error_code ec;
    // exists() follows links, so a dangling link reports false; is_symlink still catches it, and
    // the key is never written through a link.
    if (fs::exists(host_path, ec) || fs::is_symlink(host_path, ec))
        throw PublishError("\"" + path + "\" exists; a key file is never overwritten");
    try {
        // Created empty and closed to the group and others before the secret
        // goes in.
        platform::FileStream create(path, platform::OpenMode::Create,
                                    platform::ShareMode::Exclusive);
    } catch (const platform::Error&) {
        throw PublishError("cannot create \"" + path + "\"");
    }
    // replace sets exactly owner read and write (mode 0600), removing any bits the creation gave
    // the group or others.
    fs::permissions(host_path, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, ec);
    if (ec)
        throw PublishError("cannot restrict \"" + path + "\": " + ec.message());
    try {
        // Reached only after the permissions were narrowed, so the secret never sits in a file
        // others can read.
        platform::FileStream out(path, platform::OpenMode::Create, platform::ShareMode::Exclusive);
        const std::string text = selfupdate::FormatKeyFile(keys);
        out.Write(text.data(), static_cast<std::int64_t>(text.size()));
    } catch (const platform::Error&) {
        throw PublishError("cannot write \"" + path + "\"");
    }
    // Only the public key is returned; the secret key exists only in the file.
    return keys.public_key;
}

std::string ReadSecretKey(const std::string& key_file) {
    const std::optional<std::string> key_text = ReadWhole(key_file);
    if (!key_text)
        throw UsageError("--sign-key \"" + key_file + "\" is not a readable file");
    try {
        // Signature errors are turned into usage errors prefixed with the key file's name.
        return selfupdate::ParseKeyFile(*key_text).secret_key;
    } catch (const selfupdate::ESignatureError& e) {
        throw UsageError("--sign-key \"" + key_file + "\": " + e.what());
    }
}

std::string SignFile(const std::string& file, const std::string& key_file) {
    // The key is read first: with a malformed key file and an unreadable file, the UsageError for
    // the key wins.
    const std::string secret_key = ReadSecretKey(key_file);
    const std::optional<std::string> bytes = ReadWhole(file);
    if (!bytes)
        throw PublishError("cannot read \"" + file + "\"");
    return selfupdate::SignUpdate(*bytes, secret_key);
}

}  // namespace kestrow::publish
