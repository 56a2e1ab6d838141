#pragma once
// Texts the self-update logs, to the character.

namespace kestrow::selfupdate {

inline constexpr char kThreadStartedLine[] = "Version downloader thread started";
inline constexpr char kThreadExceptionContext[] = "Version downloader thread exception";
inline constexpr char kClientFolderMissingLine[] =
    "Auto full-client update suppressed; use Update Client button for full verification.";
inline constexpr char kVersionMismatchLine[] =
    "Self-update aborted: downloaded updater version does not match XML version";
// Our own: an update whose signature does not hold, paths a cmd script
// cannot name, and a profile folder the download would overwrite the running
// launcher in.
inline constexpr char kSignatureRefusedLine[] =
    "Self-update aborted: downloaded updater signature is not valid: reason=";
inline constexpr char kSignedReleaseRefusedLine[] =
    "Self-update aborted: the signed release is refused: reason=";
inline constexpr char kUnscriptablePathLine[] =
    "Self-update aborted: the installer script cannot name the path: path=";

inline constexpr char kProfileIsGameDirectoryLine[] =
    "Self-update aborted: the profile folder is the game directory: folder=";

// Names the hand-over uses in the profile folder.
inline constexpr char kInstallerCmdName[] = "Installer.cmd";
inline constexpr char kInstallerVbsName[] = "Installer.vbs";

// The code page Installer.cmd is written in.
inline constexpr char kInstallerCodePage[] = "CP866";

}  // namespace kestrow::selfupdate
