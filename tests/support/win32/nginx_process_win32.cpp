// Under Wine a Windows program may start a Linux program: CreateProcessW of a
// file that is no PE image makes Wine fork and exec it. No process handle
// comes back, so nginx is stopped by its own "-s stop" (through its pid file).
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/win32/wide.h"
#include "support/nginx_process.h"

namespace kestrow::test {

namespace {

constexpr const wchar_t* kBinary = L"Z:\\usr\\sbin\\nginx";

// Wine's own export: the Unix path of a Windows path.
using UnixNameFunction = char* (*)(const wchar_t*);
UnixNameFunction UnixName() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel == nullptr ? nullptr
                             : reinterpret_cast<UnixNameFunction>(reinterpret_cast<void*>(
                                   GetProcAddress(kernel, "wine_get_unix_file_name")));
}

bool Start(const std::wstring& arguments) {
    std::wstring line = std::wstring(kBinary) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    if (started.hThread != nullptr)
        CloseHandle(started.hThread);
    if (started.hProcess != nullptr)
        CloseHandle(started.hProcess);
    return true;
}

}  // namespace

struct NginxProcess::State {
    std::wstring arguments;  // -p, -e, -c in Unix paths
    std::string pid_file;    // Windows path
};

bool NginxInstalled() {
    return UnixName() != nullptr && GetFileAttributesW(kBinary) != INVALID_FILE_ATTRIBUTES;
}

std::string NginxPath(const std::string& path) {
    UnixNameFunction unix_name = UnixName();
    if (unix_name == nullptr)
        throw std::runtime_error("not running under Wine");
    const std::wstring full = std::filesystem::absolute(path).wstring();
    char* name = unix_name(full.c_str());
    if (name == nullptr)
        throw std::runtime_error("no Unix path for " + path);
    std::string out(name);
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

NginxProcess::NginxProcess(const std::string& prefix, const std::string& error_log,
                           const std::string& conf, const std::string& /*stderr_path*/)
    : state_(new State) {
    state_->arguments = L"-p " + platform::win32::Wide(prefix) + L" -e " +
                        platform::win32::Wide(error_log) + L" -c " + platform::win32::Wide(conf);
    if (!Start(state_->arguments))
        throw std::runtime_error("cannot start nginx through Wine");
}

NginxProcess::~NginxProcess() {
    Start(state_->arguments + L" -s stop");
    // nginx removes its pid file as it exits; give it a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

bool NginxProcess::Running() {
    return true;  // no handle under Wine: the harness watches the port
}

}  // namespace kestrow::test
