/*
 * Runs a program as a child process whose stdout is a pipe read line by line, whose stdin is
 * /dev/null and whose stderr optionally appends to a file. ReadLine buffers pipe data in pending_
 * and hands out whole lines under a deadline. Running, Wait and Stop share exited_ and status_:
 * once the child has been reaped its status is cached, so later calls never wait on the pid again.
 * The destructor stops the child before closing the pipe.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestrow::test {

namespace {

// Follows the shell convention: a normal exit gives its code, and a child killed by signal 9 gives
// 128 + 9 = 137.
int ExitStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stderr_path) {
    int fds[2];
    // Both pipe ends are close-on-exec so neither leaks into other programs; dup2 in the child
    // gives stdout a copy that survives exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // With an empty path the child keeps this process's stderr.
    if (!stderr_path.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so program must be a path; it is also passed as argv[0].
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end is closed so read sees end of file once the child and its
    // descendants close stdout.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    out_fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
    Stop();
    if (out_fd_ >= 0)
        close(out_fd_);
}

// One deadline covers every read. A line is returned without its newline, and bytes after it stay
// in pending_ for the next call. Timeout, end of file or a read error give false and keep any
// partial line.
bool ChildProcess::ReadLine(std::string& line, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0)
            return false;
        pollfd p{out_fd_, POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        // After a signal interruption the loop recomputes the time left and polls again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        char buffer[4096];
        ssize_t got = read(out_fd_, buffer, sizeof buffer);
        // A read of 0 is end of file: the child closed stdout.
        if (got <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ChildProcess::Running() {
    if (exited_)
        return false;
    int status = 0;
    // WNOHANG checks without blocking; only a result equal to pid_ marks the child as reaped.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        status_ = ExitStatus(status);
    }
    return !exited_;
}

int ChildProcess::Wait() {
    if (!exited_) {
        int status = 0;
        // Retries on EINTR; the cached status lets Running, Wait and Stop be called in any order
        // afterwards.
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        exited_ = true;
        status_ = ExitStatus(status);
    }
    return status_;
}

// Sends SIGTERM and checks every 10 ms for up to grace_ms. A child still alive afterwards gets
// SIGKILL, and Wait reaps it and returns the status.
int ChildProcess::Stop(int grace_ms) {
    if (!Running())
        return status_;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(grace_ms);
    while (Running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Running())
        kill(pid_, SIGKILL);
    return Wait();
}

}  // namespace kestrow::test
