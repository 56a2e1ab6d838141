/*
 * Turns the publish tool's arguments into a Command. A leading crc or keygen, or a lone --version,
 * picks that form directly. Anything else is read option by option into PublishOptions, then
 * checked as a whole, and the base address is normalised. Bad input ends in a UsageError whose
 * text names the argument concerned. HelpText holds the usage text that --help leads to.
 */
#include "app/publish/command_line.h"

#include <charconv>
#include <string_view>

#include "app/publish/release_folders.h"
#include "platform/ascii_case.h"

namespace kestrow::publish {
namespace {

// from_chars must use up the whole text and give a value within [low, high]. "12" passes, "12x"
// stops at the x so ptr != end, "+5" and " 5" fail because from_chars accepts neither a plus sign
// nor a space, and a number too large for long long gives result_out_of_range.
long long ParseNumber(const std::string& option, const std::string& text, long long low,
                      long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        throw UsageError(option + " expects a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", got \"" + text + "\"");
    }
    return value;
}

}  // namespace

// This is a raw string literal with static storage, so the pointer stays valid for the caller.
const char* HelpText() {
    return R"(Usage:
  kestrow-publish --client DIR [--patch DIR] --out DIR --base-url URL [options]
  kestrow-publish crc FILE...
  kestrow-publish keygen KEYFILE
  kestrow-publish --help
  kestrow-publish --version

Writes everything a game service serves for the launcher: one .lzma archive
per file, the client and patch catalogues, and OUT/_files/options.xml, whose
every address lies under URL. Serving OUT at URL is a complete service.

  OUT/_files/options.xml      the options document
  OUT/_files/clientlist.xml   client catalogue (every file of --client)
  OUT/_files/patchlist.xml    patch catalogue (every file of --patch; empty without it)
  OUT/client/<path>.lzma      client archives
  OUT/patch/<path>.lzma       patch archives
  OUT/_files/<name>           the updater and the change log, when given

Options:
  --client DIR            full client directory (required)
  --patch DIR             patch directory
  --out DIR               output directory, created when missing (required)
  --base-url URL          http:// address where OUT will be served (required)
  --reuse PREVIOUS_OUT    take the archive of every file whose size and CRC-32
                          equal its entry in PREVIOUS_OUT's catalogues from there
                          (hard link, else copy) instead of compressing it again;
                          with --release the folder may be left out: the release
                          the options document names
  --release [ID]          publish into OUT/releases/ID/ (catalogues, archives,
                          updater, change log, signed statement); only
                          OUT/_files/options.xml, written last, changes and names
                          the release. ID: the serial when signing, else the UTC
                          time (20261213T120000Z). An existing release is refused
  --keep N                with --release: remove releases older than the last N
                          (never the one the options document names)
  --preset N              LZMA preset 0-9, optionally with "e" (extreme); default 6
  --jobs N                compression threads; default: one per core
  --crit NAME             add a CritFiles entry to the patch catalogue (repeatable)
  --version V             launcher version announced; default: the version record
                          of --updater, else this tool's own version
  --critical-version N    critical version (forces an update run when raised); default 0
  --block-update          announce that updating is blocked
  --updater FILE          newest launcher executable, copied to OUT/_files/
  --sign-key KEYFILE      sign this release with the secret key of KEYFILE
                          (written by keygen): writes OUT/_files/release.txt, the
                          release statement (serial, validity, SHA-256 and size of
                          options.xml, the catalogues and the --updater file),
                          and its signature OUT/_files/release.txt.sig; catalogue
                          entries get sha256, archive_sha256 and archive_size;
                          the --updater file is signed on its own as well.
                          Launchers built with its public key trust nothing else
  --serial N              the release serial, higher than every earlier one;
                          default: one more than the serial of the statement in
                          OUT or in --reuse, else 1
  --valid-days N          days until the signed release expires; default 30
  --changelog FILE        change log text, copied to OUT/_files/
  --site URL, --forum URL, --info URL, --register URL
                          links shown by the launcher
  --delta                 also write, per file, a chunk index and a pack of
                          zstd chunks to OUT/_files/delta/<sha256>.cdcx and
                          .pack, and give catalogue entries their sha256, so
                          launchers can fetch only the chunks that changed;
                          with --reuse, an earlier publish's index and pack of
                          the same content are taken over
  --no-progress           no progress display even on a terminal

  crc FILE...             print "<CRC> <size> <path>" for each file
  keygen KEYFILE          write a new signing key pair to KEYFILE (mode 0600,
                          never over an existing file) and print its public key

Exit status: 0 success, 1 failure, 2 usage error.
)";
}

Command ParseCommandLine(const std::vector<std::string>& args) {
    Command command;
    // An empty argument list is a usage error, not a request for help.
    if (args.empty()) {
        throw UsageError("nothing to do");
    }
    // crc takes every later argument as a file name, including ones that begin with "--".
    if (args[0] == "crc") {
        command.kind = Command::Kind::Crc;
        command.crc_files.assign(args.begin() + 1, args.end());
        if (command.crc_files.empty()) {
            throw UsageError("crc expects at least one file");
        }
        return command;
    }
    // This is only the tool's own version when it is the sole argument. With other arguments,
    // "--version V" is read in the loop as the version to announce.
    if (args.size() == 1 && args[0] == "--version") {  // alone: this program's version
        command.kind = Command::Kind::Version;
        return command;
    }
    if (args[0] == "keygen") {
        // keygen needs exactly one argument after it, and anything more is refused.
        if (args.size() != 2)
            throw UsageError("keygen expects one key file");
        command.kind = Command::Kind::Keygen;
        command.key_file = args[1];
        return command;
    }
    PublishOptions& o = command.publish;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // value() moves i past the value so the loop skips it, and it takes the next argument
        // whatever it is: "--out --client" sets out_dir to "--client".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw UsageError(arg + " expects a value");
            }
            return args[++i];
        };
        // Help returns at once, drops options already read and skips the required checks below. An
        // earlier unknown argument or missing value has already thrown, though.
        if (arg == "--help" || arg == "-h") {
            command.kind = Command::Kind::Help;
            return command;
        } else if (arg == "--client") {
            o.client_dir = value();
        } else if (arg == "--patch") {
            o.patch_dir = value();
        } else if (arg == "--out") {
            o.out_dir = value();
        } else if (arg == "--reuse") {
            // The folder may be left out in a release publish.
            if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                o.reuse_dir = args[++i];
            else
                o.reuse_previous = true;
        } else if (arg == "--release") {
            o.release = true;
            // The ID is optional: the next argument is taken as the ID unless it begins with "--".
            // "--release 42 --client d" gives "42", while "--release --client d" leaves the ID
            // empty.
            if (i + 1 < args.size() && !args[i + 1].starts_with("--"))
                o.release_id = args[++i];
        } else if (arg == "--keep") {
            // The range starts at 1, so "--keep 0" is refused and zero in keep means the option
            // was not given.
            o.keep = static_cast<unsigned>(ParseNumber(arg, value(), 1, 1000000));
        } else if (arg == "--base-url") {
            o.base_url = value();
        } else if (arg == "--preset") {
            std::string text = value();
            // A trailing 'e' means extreme: "9e" gives preset 9 with extreme set, while "e" leaves
            // empty text that ParseNumber refuses.
            if (!text.empty() && text.back() == 'e') {
                o.extreme = true;
                text.pop_back();
            }
            o.preset = static_cast<std::uint32_t>(ParseNumber(arg, text, 0, 9));
        } else if (arg == "--jobs") {
            o.jobs = static_cast<unsigned>(ParseNumber(arg, value(), 1, 1024));
        } else if (arg == "--crit") {
            // This option can be repeated, and each name is appended in the order given.
            o.crit_files.push_back(value());
        } else if (arg == "--version") {
            o.version = value();
        } else if (arg == "--critical-version") {
            // The upper bound is INT_MAX, so the cast to int cannot overflow.
            o.critical_version = static_cast<int>(ParseNumber(arg, value(), 0, 2147483647));
        } else if (arg == "--block-update") {
            o.block_update = true;
        } else if (arg == "--updater") {
            o.updater_file = value();
        } else if (arg == "--sign-key") {
            o.sign_key_file = value();
        } else if (arg == "--serial") {
            // The upper bound is the largest long long, 2^63-1, so the cast to uint64 never wraps.
            o.serial =
                static_cast<std::uint64_t>(ParseNumber(arg, value(), 1, 9223372036854775807LL));
        } else if (arg == "--valid-days") {
            // Validity is 1 to 3650 days, about ten years at most.
            o.valid_days = static_cast<int>(ParseNumber(arg, value(), 1, 3650));
        } else if (arg == "--changelog") {
            o.changelog_file = value();
        } else if (arg == "--site") {
            o.site = value();
        } else if (arg == "--forum") {
            o.forum = value();
        } else if (arg == "--info") {
            o.info = value();
        } else if (arg == "--register") {
            o.register_url = value();
        } else if (arg == "--delta") {
            o.delta = true;
        } else if (arg == "--no-progress") {
            o.progress = false;
        } else {
            throw UsageError("unknown argument \"" + arg + "\"");
        }
    }
    // The required options are checked only after the loop, so their order doesn't matter, and a
    // repeated single-value option keeps its last value.
    if (o.client_dir.empty()) {
        throw UsageError("--client is required");
    }
    if (o.out_dir.empty()) {
        throw UsageError("--out is required");
    }
    if (o.base_url.empty()) {
        throw UsageError("--base-url is required");
    }
    // --reuse with no folder only makes sense with --release, which then picks the earlier release
    // itself.
    if (o.reuse_previous && !o.release)
        throw UsageError(
            "--reuse expects a value (the earlier output); without one it needs --release");
    if (o.keep != 0 && !o.release)
        throw UsageError("--keep counts releases; give --release");
    // An empty ID is allowed here, since the help text says it is chosen later from the serial or
    // the UTC time.
    if (o.release && !o.release_id.empty() && !IsValidReleaseId(o.release_id))
        throw UsageError("--release \"" + o.release_id +
                         "\": use letters, digits, '.', '_' and '-' (at most 64, not first '.')");
    // --serial only parses to 1 or more, so a nonzero serial without --sign-key means it was given
    // for an unsigned publish.
    if (o.sign_key_file.empty() && o.serial != 0) {
        throw UsageError("--serial numbers a signed release; give --sign-key");
    }
    if (!platform::StartsWithIgnoringAsciiCase(o.base_url, "http://") &&
        !platform::StartsWithIgnoringAsciiCase(o.base_url, "https://")) {
        throw UsageError("--base-url must begin with http:// (got \"" + o.base_url + "\")");
    }
    // Catalogue addresses are requested as written; spaces must not reach the wire.
    for (std::size_t at = o.base_url.find(' '); at != std::string::npos;
         at = o.base_url.find(' ', at)) {
        o.base_url.replace(at, 1, "%20");
    }
    while (!o.base_url.empty() && o.base_url.back() == '/') {
        o.base_url.pop_back();
    }
    // The kind is set only once every check has passed, so a thrown UsageError never leaves a
    // Publish command behind.
    command.kind = Command::Kind::Publish;
    return command;
}

}  // namespace kestrow::publish
