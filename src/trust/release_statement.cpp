/*
 * Writes and strictly reads the signed release statement, and derives the address of a file that
 * sits beside a downloaded document. FormatReleaseStatement checks a statement's values and emits
 * its lines in a fixed order. ParseReleaseStatement gives the bytes to Reader, which checks the
 * whole text and splits it into lines. It then asks for each keyword in the same order, and takes
 * the optional catalogue and launcher lines only when their keyword comes next. Every value goes
 * through the shared strict parsers (ParseDigestHex, ParseDecimal, ParseUtcTime), so a text that
 * parses formats back to the same bytes.
 */
#include "trust/release_statement.h"

#include <vector>

#include "trust/utc_time.h"

namespace kestrow::trust {
namespace {

// FormatReleaseStatement writes this whole, but the parser reads it as the keyword
// "kestrow-release" with the one field "1", so the two must change together.
constexpr std::string_view kHeader = "kestrow-release 1";
// The longest catalogue name or launcher version, for writing and reading alike.
constexpr std::size_t kMaxToken = 64;

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsVersionChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '+' || c == '_';
}

// True for 1 to kMaxToken characters that all pass ok; an empty text is refused.
template <typename Pred>
bool Token(std::string_view text, Pred ok) {
    if (text.empty() || text.size() > kMaxToken)
        return false;
    for (const char c : text)
        if (!ok(c))
            return false;
    return true;
}

// The two trailing fields of an options, catalogue or launcher line: 64 lower-case hex digits, one
// blank, then the size in plain decimal.
std::string FileFields(const HashedFile& file) {
    return DigestHex(file.sha256) + " " + std::to_string(file.size);
}

// The statement's lines, each split at single blanks.
class Reader {
  public:
    // The whole text is checked before any line is looked at: its size, the final line feed, and
    // only bytes from blank to tilde besides line feeds, so a carriage return or a tab fails here.
    explicit Reader(std::string_view bytes) {
        if (bytes.size() > kMaxStatementBytes)
            throw ETrustError("The release statement is longer than " +
                              std::to_string(kMaxStatementBytes) + " bytes");
        if (bytes.empty() || bytes.back() != '\n')
            throw ETrustError("The release statement does not end with a line feed");
        for (const char c : bytes) {
            if (c != '\n' && (c < ' ' || c > '~'))
                throw ETrustError("The release statement holds a byte that is not printable ASCII");
        }
        // The final line feed is dropped so it does not make an empty last line. A text ending in
        // two line feeds still keeps one empty line, which Split then fails as an empty field.
        bytes.remove_suffix(1);
        for (std::size_t at = 0;;) {
            const std::size_t end = bytes.find('\n', at);
            lines_.push_back(bytes.substr(at, end == std::string_view::npos ? end : end - at));
            if (end == std::string_view::npos)
                break;
            at = end + 1;
        }
    }

    bool AtEnd() const { return next_ >= lines_.size(); }

    // The next line's fields when its keyword is keyword; nullopt otherwise
    // (the line is then left for the next question).
    std::optional<std::vector<std::string_view>> Take(std::string_view keyword,
                                                      std::size_t fields) {
        if (AtEnd())
            return std::nullopt;
        // Split fails on an empty field even when the keyword is not the one asked for, so a
        // malformed line fails the first time it is looked at. Split never returns an empty
        // vector, so parts[0] exists.
        const std::vector<std::string_view> parts = Split(lines_[next_]);
        if (parts[0] != keyword)
            return std::nullopt;
        // A matching keyword with the wrong field count fails instead of giving nullopt, so an
        // optional line cannot be skipped by giving it extra fields.
        if (parts.size() != fields + 1)
            Fail("\"" + std::string(keyword) + "\" takes " + std::to_string(fields) + " fields");
        ++next_;
        return std::vector<std::string_view>(parts.begin() + 1, parts.end());
    }

    std::vector<std::string_view> Require(std::string_view keyword, std::size_t fields) {
        // Checked before Take so that a statement cut short names the missing keyword instead of a
        // line number past its end.
        if (AtEnd())
            throw ETrustError("The release statement ends before its \"" + std::string(keyword) +
                              "\" line");
        auto parts = Take(keyword, fields);
        if (!parts)
            Fail("expected \"" + std::string(keyword) + "\"");
        return *parts;
    }

    [[noreturn]] void Fail(const std::string& what) const {
        // next_ + 1 is the one-based number of the line not yet taken, which is the line Take just
        // looked at.
        throw ETrustError("The release statement is malformed at line " +
                          std::to_string(next_ + 1) + ": " + what);
    }

    // Fails about the line just taken.
    [[noreturn]] void FailTaken(const std::string& what) {
        --next_;
        Fail(what);
    }

  private:
    // Blank-separated fields; an empty field (two blanks, a blank at either
    // end) fails the line.
    std::vector<std::string_view> Split(std::string_view line) const {
        std::vector<std::string_view> parts;
        for (std::size_t at = 0;;) {
            const std::size_t end = line.find(' ', at);
            const std::string_view part =
                line.substr(at, end == std::string_view::npos ? end : end - at);
            if (part.empty())
                Fail("empty field");
            parts.push_back(part);
            if (end == std::string_view::npos)
                return parts;
            at = end + 1;
        }
    }

    std::vector<std::string_view> lines_;
    std::size_t next_ = 0;
};

// Called after the line's fields were taken, hence FailTaken for the line number.
HashedFile ReadFile(Reader& reader, std::string_view sha, std::string_view size) {
    const std::optional<Digest> digest = ParseDigestHex(sha);
    if (!digest)
        reader.FailTaken("the SHA-256 is not 64 lower-case hexadecimal digits");
    const std::optional<std::uint64_t> bytes = ParseDecimal(size);
    if (!bytes)
        reader.FailTaken("the size is not a plain decimal number");
    return {*digest, *bytes};
}

std::int64_t ReadTime(Reader& reader, std::string_view text) {
    const std::optional<std::int64_t> t = ParseUtcTime(text);
    if (!t)
        reader.FailTaken("the time is not of the form 2026-12-13T12:00:00Z");
    return *t;
}

}  // namespace

std::string AddressBeside(std::string_view document_url, std::string_view file_name) {
    // Example: "a/b/list.xml?v=3#top" becomes "a/b/list.xml", then the folder "a/b/", then
    // "a/b/release.txt" for kStatementFileName. A URL with no slash gives file_name alone.
    document_url = document_url.substr(0, document_url.find_first_of("?#"));
    const std::size_t slash = document_url.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view{} : document_url.substr(0, slash + 1);
    return std::string(folder) + std::string(file_name);
}

std::string StatementAddress(std::string_view patch_catalogue_url) {
    return AddressBeside(patch_catalogue_url, kStatementFileName);
}

std::string FormatReleaseStatement(const ReleaseStatement& s) {
    // Each check here mirrors one that the parser makes, so text written here reads back.
    if (s.serial == 0)
        throw ETrustError("A release serial begins at 1");
    if (s.expires <= s.created)
        throw ETrustError("A release must expire after it was made");
    // FormatUtcTime clamps to the years 1970 to 9999, so a time outside them does not survive the
    // round trip. Example: a created time of -5 is written as 1970-01-01T00:00:00Z, reads back as
    // 0, and the mismatch throws.
    if (ParseUtcTime(FormatUtcTime(s.created)) != s.created ||
        ParseUtcTime(FormatUtcTime(s.expires)) != s.expires)
        throw ETrustError("A release time lies outside the years 1970 to 9999");
    std::string text = std::string(kHeader) + "\n";
    text += "serial " + std::to_string(s.serial) + "\n";
    text += "created " + FormatUtcTime(s.created) + "\n";
    text += "expires " + FormatUtcTime(s.expires) + "\n";
    text += "options " + FileFields(s.options) + "\n";
    // The map gives names in ascending order, the order the parser demands.
    for (const auto& [name, file] : s.catalogues) {
        if (!Token(name, IsNameChar))
            throw ETrustError("The catalogue name \"" + name + "\" cannot be written");
        text += "catalogue " + name + " " + FileFields(file) + "\n";
    }
    if (s.launcher) {
        if (!Token(s.launcher->version, IsVersionChar))
            throw ETrustError("The launcher version \"" + s.launcher->version +
                              "\" cannot be written");
        text += "launcher " + s.launcher->version + " " + FileFields(s.launcher->file) + "\n";
    }
    return text;
}

ReleaseStatement ParseReleaseStatement(std::string_view bytes) {
    // Reader's constructor throws for a text that is too long, lacks the final line feed or holds
    // a non-printable byte, before any field is read.
    Reader reader(bytes);
    ReleaseStatement s;
    {
        const auto header = reader.Require("kestrow-release", 1);
        // The header line is read like any other line: keyword kestrow-release with one field,
        // which must be 1.
        if (header[0] != "1")
            reader.FailTaken("unknown statement version \"" + std::string(header[0]) + "\"");
    }
    {
        const auto serial = reader.Require("serial", 1);
        const std::optional<std::uint64_t> value = ParseDecimal(serial[0]);
        // ParseDecimal already refuses signs and leading zeros; 0 is refused here because a serial
        // begins at 1.
        if (!value || *value == 0)
            reader.FailTaken("the serial is not a plain decimal number from 1");
        s.serial = *value;
    }
    s.created = ReadTime(reader, reader.Require("created", 1)[0]);
    s.expires = ReadTime(reader, reader.Require("expires", 1)[0]);
    // Reported at the expires line, the line just taken.
    if (s.expires <= s.created)
        reader.FailTaken("the release expires before it was made");
    {
        const auto options = reader.Require("options", 2);
        s.options = ReadFile(reader, options[0], options[1]);
    }
    // Reads zero or more catalogue lines. The loop ends at the first line with another keyword,
    // and that line stays for the launcher question.
    while (const auto catalogue = reader.Take("catalogue", 3)) {
        const std::string name((*catalogue)[0]);
        if (!Token(name, IsNameChar))
            reader.FailTaken("the catalogue name is not 1 to 64 of a-z, 0-9 and _");
        // Each name must be greater than the greatest so far, which is the map's last key. This
        // refuses a name given twice and keeps the ascending order that Format writes. Example:
        // clientlist_new then patchlist_new passes; the reverse order fails at the second line.
        if (!s.catalogues.empty() && name <= s.catalogues.rbegin()->first)
            reader.FailTaken("catalogue \"" + name + "\" is out of order or named twice");
        s.catalogues[name] = ReadFile(reader, (*catalogue)[1], (*catalogue)[2]);
    }
    // At most one launcher line is taken; a second one remains and fails as an unexpected line.
    if (const auto launcher = reader.Take("launcher", 3)) {
        const std::string_view version = (*launcher)[0];
        if (!Token(version, IsVersionChar))
            reader.FailTaken("the launcher version is not 1 to 64 of A-Z, a-z, 0-9 and .-+_");
        s.launcher =
            LauncherRelease{std::string(version), ReadFile(reader, (*launcher)[1], (*launcher)[2])};
    }
    // Any line left over, such as one out of order or with an unknown keyword, fails here with its
    // line number.
    if (!reader.AtEnd())
        reader.Fail("unexpected line");
    return s;
}

}  // namespace kestrow::trust
