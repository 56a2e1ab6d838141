/*
 * Manages the signed release statement in a _files folder. EarlierSerial reads the serial from an
 * existing statement, NextSerial picks the one that follows, WriteSignedRelease signs and writes
 * the statement and its signature, and RemoveSignedRelease deletes both files.
 */
#include "app/publish/release_writer.h"

#include "app/publish/command_line.h"
#include "app/publish/documents.h"
#include "app/publish/source_tree.h"
#include "platform/error.h"
#include "platform/utf8_path.h"
#include "platform/whole_file.h"
#include "trust/keys.h"

namespace kestrow::publish {
namespace fs = std::filesystem;

// A missing statement counts as serial 0; a statement that cannot be read or parsed becomes a
// UsageError, which callers can catch.
std::uint64_t EarlierSerial(const fs::path& files_dir) {
    const fs::path path = files_dir / trust::kStatementFileName;
    std::error_code ec;
    if (!fs::exists(path, ec))
        return 0;
    std::string bytes;
    try {
        bytes = platform::ReadWholeRegularFile(platform::PathText(path));
    } catch (const platform::Error& e) {
        throw UsageError("cannot read the earlier release statement \"" + platform::PathText(path) +
                         "\": " + e.what());
    }
    try {
        return trust::ParseReleaseStatement(bytes).serial;
    } catch (const trust::ETrustError& e) {
        throw UsageError("the earlier release statement \"" + platform::PathText(path) +
                         "\" cannot be read (" + e.what() + "); give --serial");
    }
}

// 0 means "next after earlier": earlier 3 gives 4. An explicit serial must be strictly higher than
// earlier.
std::uint64_t NextSerial(std::uint64_t requested, std::uint64_t earlier) {
    if (requested == 0)
        return earlier + 1;
    if (requested <= earlier)
        throw UsageError("--serial " + std::to_string(requested) +
                         " is not higher than the earlier release's " + std::to_string(earlier));
    return requested;
}

void WriteSignedRelease(const fs::path& files_dir, const trust::ReleaseStatement& statement,
                        const std::string& secret_key) {
    // Formatting and signing come before any write, so a signing failure leaves both files
    // untouched.
    std::string text, signature;
    try {
        text = trust::FormatReleaseStatement(statement);
        signature = trust::SignDetached(text, secret_key);
    } catch (const trust::ETrustError& e) {
        throw PublishError(std::string("cannot sign the release: ") + e.what());
    }
    WriteFileAtomically(files_dir / trust::kSignatureFileName, signature);
    WriteFileAtomically(files_dir / trust::kStatementFileName, text);
}

void RemoveSignedRelease(const fs::path& files_dir) {
    // remove with an error_code reports no error for a file that does not exist, so a folder that
    // was never signed passes.
    for (const char* name : {trust::kStatementFileName, trust::kSignatureFileName}) {
        std::error_code ec;
        fs::remove(files_dir / name, ec);
        if (ec)
            throw PublishError("cannot remove \"" + platform::PathText(files_dir / name) +
                               "\": " + ec.message());
    }
}

}  // namespace kestrow::publish
