/*
 * Runs a program with standard input on NUL, standard output on a pipe that ReadLine reads line by
 * line, and standard error either inherited or appended to a file. The constructor closes this
 * process's copies of the child's handles, so the pipe loses its last writer when the child ends.
 * Running records the exit code the first time it sees the end, Wait and Stop build on it, and the
 * destructor stops the child before closing the handles.
 */
#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/win32/wide.h"
#include "support/child_process.h"

namespace kestrow::test {

namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg) {
    // Plain arguments go in bare; an empty one is quoted, or it would vanish from the command
    // line.
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are doubled only before a quote, plus one to escape it: a, backslash, quote,
        // b gets three backslashes before its quote, while backslashes before other characters
        // stay single.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled so the closing quote is not read as escaped.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE H(void* p) {
    return static_cast<HANDLE>(p);
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stderr_path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // Only the write end is handed to the child; the read end stays with this process.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    HANDLE error_file = INVALID_HANDLE_VALUE;
    if (!stderr_path.empty()) {
        error_file = CreateFileW(platform::win32::Wide(stderr_path).c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the file cannot be opened, the child writes to this process's standard error instead.
        if (error_file != INVALID_HANDLE_VALUE)
            error = error_file;
    }
    std::wstring line = Quoted(platform::win32::Wide(program));
    for (const std::string& a : args)
        line += L" " + Quoted(platform::win32::Wide(a));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = write_end;
    startup.hStdError = error;
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &startup, &started);
    // Read before the CloseHandle calls below, which may overwrite the last error.
    const DWORD code = GetLastError();
    // Without this close the pipe would keep a writer after the child exits, and ReadLine's
    // end-of-output check would never fire.
    CloseHandle(write_end);
    CloseHandle(input);
    if (error_file != INVALID_HANDLE_VALUE)
        CloseHandle(error_file);
    if (!ok) {
        CloseHandle(read_end);
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(code));
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<int>(started.dwProcessId);
    out_ = read_end;
}

ChildProcess::~ChildProcess() {
    Stop();
    if (out_ != nullptr)
        CloseHandle(H(out_));
    if (process_ != nullptr)
        CloseHandle(H(process_));
}

bool ChildProcess::ReadLine(std::string& line, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Buffered lines come out first, without the line feed and one carriage return before it.
        std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            pending_.erase(0, nl + 1);
            return true;
        }
        // Peeking first keeps ReadFile from blocking past the deadline, since only bytes already
        // in the pipe are read. Bytes after the last line feed stay in pending_ when false is
        // returned.
        DWORD available = 0;
        if (!PeekNamedPipe(H(out_), nullptr, 0, nullptr, &available, nullptr))
            return false;  // the writer is gone and everything was read
        if (available == 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(H(out_), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
            got == 0)
            return false;
        pending_.append(buffer, got);
    }
}

bool ChildProcess::Running() {
    if (exited_)
        return false;
    if (WaitForSingleObject(H(process_), 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(H(process_), &code);
        exited_ = true;
        status_ = static_cast<int>(code);
    }
    return !exited_;
}

int ChildProcess::Wait() {
    if (!exited_) {
        WaitForSingleObject(H(process_), INFINITE);
        Running();
    }
    return status_;
}

// Windows has no polite request to a console program: TerminateProcess.
int ChildProcess::Stop(int /*grace_ms*/) {
    if (!Running())
        return status_;
    // A killed child reports exit code 1 through Wait; a child that ended just before keeps its
    // own code.
    TerminateProcess(H(process_), 1);
    return Wait();
}

}  // namespace kestrow::test
