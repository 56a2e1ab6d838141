#pragma once
// The launcher-version check that runs beside the window at every start: the
// running executable's version against the announced one; when they differ,
// the announced executable is downloaded into the profile folder, validated
// and handed over to the replacement script. Then the client folder check.
// It holds the gate (canUpdate) closed from AutoUpdate until its thread ends.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/launcher_state.h"
#include "net/http_client.h"
#include "trust/sha256.h"

namespace kestrow::selfupdate {

// Looked for in the game directory, in this order; the first missing one is reported.
inline constexpr std::array<const char*, 13> kClientFolders = {
    "animations", "forcefeedback",  "l2text",      "maps",     "music",    "sounds", "staticmeshes",
    "system",     "system_classic", "systextures", "textures", "tex_clas", "voice"};
inline constexpr char kNoClientSwitch[] = "-noclient";

// Limits of the download: it is held in memory whole.
inline constexpr long kConnectTimeoutMs = 10000;
inline constexpr std::int64_t kMaxExecutableBytes = 512ll * 1024 * 1024;

// Version texts compare as whole texts after trimming blanks and control
// characters, case-sensitively; any difference, up or down, means an update.
bool VersionsDiffer(std::string_view current, std::string_view remote);

// The first client folder missing in game_directory (empty: the working
// directory), or empty when all are there.
std::string FirstMissingClientFolder(const std::string& game_directory = {});

struct SelfUpdateSettings {
    // Base64 Ed25519 public key a new executable must be signed with (the
    // options document's updater_signature); empty: the version alone decides.
    std::string public_key;
    // Base64 Ed25519 public keys, separated by commas, a signed release must
    // be signed with: then the launcher's version, size and SHA-256 come from
    // the release statement (and public_key is not needed). Empty: none.
    std::string trusted_keys;
    // The command line searched for "-noclient"; nullopt: the process's own.
    std::optional<std::vector<std::string>> arguments;
    // The game directory (folder check, where the new executable goes);
    // empty: the working directory.
    std::string game_directory;
    // Lets tests shorten the download's limits.
    std::function<void(net::HttpSettings&)> adjust_http;
};

// The check's thread (thv). Window changes go through core::Window(); the
// launcher fields it needs are taken when it is made, on the window thread.
class VersionDownloader {
  public:
    // Starts the thread at the lowest priority. Throws std::system_error when
    // no thread can be started.
    explicit VersionDownloader(SelfUpdateSettings settings);
    // Waits for the thread: the window must keep serving its port calls (or
    // have replaced its port) until then.
    ~VersionDownloader();
    VersionDownloader(const VersionDownloader&) = delete;
    VersionDownloader& operator=(const VersionDownloader&) = delete;

    bool Finished() const { return finished_.load(); }
    void Wait();

  private:
    struct Fields {
        std::string g_CurrentVersion, g_Version, g_UpdaterFileURL, g_UpdaterSignature,
            g_NameExeFile, g_DirUSERPROFILE, g_PatchURL, g_OptionsText;
    };

    static Fields FieldsOf(const core::LauncherState& state);
    void Execute();
    // True when the versions differ: status 12 shown, controls locked.
    bool CheckSelfUpdateNeeded();
    // Download, validation and hand-over. False when the thread is to end at
    // once, having shown its outcome (status 11, bars full).
    bool SelfUpdate();
    void SelfUpdateWorkBegin(std::int64_t max);
    void SelfUpdateWork(std::int64_t count);
    // A download that cannot be used: controls unlocked, status 11, bars full.
    void Refuse();
    // With trusted keys: the launcher the signed release announces; nullopt
    // (the reason logged) when the release is refused or announces none.
    std::optional<trust::HashedFile> SignedLauncherFile();
    void ClientFolderCheck();

    SelfUpdateSettings settings_;
    core::LauncherState& state_;  // the launcher state current at the start
    Fields fields_;
    std::unique_ptr<net::HttpClient> http;
    std::int32_t filesize = 0;
    std::int32_t nowsize = 0;
    double totalprogressV = 0.0;
    bool locked_ = false;
    std::atomic<bool> finished_{false};
    std::jthread thread_;
};

// canUpdate := false, then the check's thread starts; the caller keeps it.
// When it cannot be started the exception passes to the caller (the window
// shows "Error: " + message) and canUpdate stays false.
std::unique_ptr<VersionDownloader> AutoUpdate(SelfUpdateSettings settings = {});

}  // namespace kestrow::selfupdate
