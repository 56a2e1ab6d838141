#pragma once
// The signing keys of published launchers.

#include <string>

namespace kestrow::publish {

// Writes a new key pair to path, readable by its owner only; refuses an
// existing file (a lost secret key cannot be made again). Returns the public
// key. Throws PublishError.
std::string WriteNewKeyFile(const std::string& path);

// The base64 secret key of key_file. Throws UsageError for an unreadable or
// malformed key file.
std::string ReadSecretKey(const std::string& key_file);

// The base64 signature of the file's bytes with key_file's secret key. Throws
// UsageError for an unreadable or malformed key file, PublishError when the
// file cannot be read.
std::string SignFile(const std::string& file, const std::string& key_file);

}  // namespace kestrow::publish
