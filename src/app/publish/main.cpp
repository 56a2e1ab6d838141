// kestrow-publish: writes the files a game service serves to the launcher.

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/publish/command_line.h"
#include "app/publish/publisher.h"
#include "app/publish/signing.h"
#include "archive/crc32.h"
#include "platform/error.h"
#include "platform/files.h"
#include "trust/utc_time.h"

namespace {

using namespace kestrow;

// Prints CRC, size and name for each file; a failing file is reported on stderr, the rest still
// run, and the status becomes 1.
int RunCrc(const std::vector<std::string>& files) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            const std::string crc = archive::FileCRC32(file);
            std::cout << crc << ' ' << platform::FileSize(file) << ' ' << file << '\n';
        } catch (const std::exception& e) {
            std::cerr << "kestrow-publish: " << file << ": " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

int Run(const std::vector<std::string>& args) {
    // A bad command line throws UsageError here, which main turns into the hint and status 2.
    const publish::Command command = publish::ParseCommandLine(args);
    switch (command.kind) {
        case publish::Command::Kind::Help:
            std::cout << publish::HelpText();
            return 0;
        case publish::Command::Kind::Version:
            std::cout << "kestrow-publish " << publish::DefaultVersion("") << '\n';
            return 0;
        case publish::Command::Kind::Crc:
            return RunCrc(command.crc_files);
        case publish::Command::Kind::Keygen: {
            // Prints the public key returned for the newly written key file.
            const std::string public_key = publish::WriteNewKeyFile(command.key_file);
            std::cout << "public key: " << public_key << '\n';
            return 0;
        }
        // Only a publish leaves the switch; every other kind returns from it.
        case publish::Command::Kind::Publish:
            break;
    }
    const publish::PublishSummary s = publish::Publish(command.publish);
    // Decimal megabytes: 250,000,000 bytes in 10 s print 250.0 MB at 25.0 MB/s; zero seconds
    // prints 0.0 MB/s instead of dividing.
    const double mb = static_cast<double>(s.bytes) / 1e6;
    std::printf(
        "published %u client and %u patch files, %.1f MB in %.1f s (%.1f MB/s, %u threads), "
        "version %s\n",
        s.client_files, s.patch_files, mb, s.seconds, s.seconds > 0 ? mb / s.seconds : 0.0,
        s.threads, s.version.c_str());
    std::printf("compressed %u files (%.1f MB), reused %u files, %.1f MB in all, %.1f s\n",
                s.compressed_files, static_cast<double>(s.compressed_bytes) / 1e6, s.reused_files,
                mb, s.seconds);
    // The delta line appears only when the summary says delta files were made.
    if (s.delta)
        std::printf("delta: %u chunk indexes and packs written, %u taken over\n", s.delta_written,
                    s.delta_taken_over);
    // The signed-release line and its expiry time appear only for a nonzero serial.
    if (s.serial != 0)
        std::printf("signed release %llu, valid until %s\n",
                    static_cast<unsigned long long>(s.serial),
                    trust::FormatUtcTime(s.expires).c_str());
    // An empty release_id prints no release line.
    if (!s.release_id.empty())
        std::printf("release %s published; the options document names it\n", s.release_id.c_str());
    for (const std::string& id : s.releases_removed)
        std::printf("removed release %s\n", id.c_str());
    // Warnings go to stderr and leave the exit status at 0.
    for (const std::string& name : s.reuse_refused) {
        std::fprintf(stderr,
                     "kestrow-publish: warning: the earlier archive of \"%s\" does not fit its "
                     "catalogue entry; compressed again\n",
                     name.c_str());
    }
    // One warning per patch file whose content differs from the client's copy of the same name.
    for (const std::string& name : s.patch_differs_from_client) {
        std::fprintf(stderr,
                     "kestrow-publish: warning: patch file \"%s\" differs from the client's; a "
                     "full check of a patched client downloads the client's copy again\n",
                     name.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // argv[0], the program name, is left out of the arguments.
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return Run(args);
    } catch (const publish::UsageError& e) {
        std::cerr << "kestrow-publish: " << e.what() << "\nTry 'kestrow-publish --help'.\n";
        return 2;
    } catch (const std::exception& e) {
        // Any other failure, from parsing, signing or publishing, gives status 1.
        std::cerr << "kestrow-publish: error: " << e.what() << '\n';
        return 1;
    }
}
