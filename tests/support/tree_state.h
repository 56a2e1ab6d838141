#pragma once
// What a directory tree holds, for tests that must show a run left nothing
// behind or changed nothing.

#include <map>
#include <string>
#include <vector>

namespace kestrow::test {

// File names (without their folders) of the archives (".lzma"), the
// half-unpacked files (".kestrow-part") and the side files of downloads
// (".kestrow-resume", ".kestrow-resume-record") and chunk updates
// (".kestrow-chunks", ".kestrow-chunks-record") anywhere below dir.
std::vector<std::string> ArchivesAndPartsBelow(const std::string& dir);

// Every entry below root by its relative path: its mode, its modification
// time and, when its owner may read it, its content.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

}  // namespace kestrow::test
