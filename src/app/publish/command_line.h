#pragma once
// The command line of kestrow-publish.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kestrow::publish {

// Bad usage: the tool prints the message and a hint, and exits with 2.
using Error = platform::Error;
KESTROW_DECLARE_ERROR(UsageError, Error);

struct PublishOptions {
    std::string client_dir;
    std::string patch_dir;  // empty: the patch catalogue lists no archives
    std::string out_dir;
    std::string reuse_dir;  // an earlier publish's output; empty: compress everything
    std::string base_url;   // without trailing '/'
    std::uint32_t preset = 6;
    bool extreme = false;
    unsigned jobs = 0;  // 0: one per core
    std::vector<std::string> crit_files;
    std::string version;  // empty: taken from the updater, else this tool's own
    int critical_version = 0;
    bool block_update = false;
    std::string updater_file;
    // Key file whose secret key signs the release statement (and the updater).
    std::string sign_key_file;
    std::uint64_t serial = 0;  // 0: one more than the earlier release's
    int valid_days = 30;       // the signed release expires after them
    std::string changelog_file;
    std::string site, forum, info, register_url;
    bool progress = true;
    // --delta: a chunk index and a zstd pack per file, named by its SHA-256,
    // in _files/delta/ beside the catalogues, whose entries carry the SHA-256.
    bool delta = false;
    // --release: every file below OUT/releases/<ID>/, the options document
    // at OUT/_files/options.xml naming it.
    bool release = false;
    std::string release_id;       // empty: the serial when signing, else the UTC time
    unsigned keep = 0;            // releases kept (0: all)
    bool reuse_previous = false;  // --reuse without a folder: the previous release
    // Where the options document goes, written after the signed statement;
    // empty: OUT/_files/options.xml, written before it.
    std::string options_file;
};

struct Command {
    enum class Kind { Publish, Crc, Keygen, Help, Version } kind = Kind::Help;
    PublishOptions publish;
    std::vector<std::string> crc_files;
    std::string key_file;  // keygen
};

// Throws UsageError for unknown options, missing values and bad numbers.
Command ParseCommandLine(const std::vector<std::string>& args);

const char* HelpText();

}  // namespace kestrow::publish
