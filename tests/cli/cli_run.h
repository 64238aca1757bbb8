// Running corvane2wav from a test: through the shell for simple cases, or as
// a child process with its own pipes for tests that talk to it while it runs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json_lines.h"

extern char** environ;

namespace corvane::testing {

struct CliRun {
    int status;
    std::string out;
};

// Runs corvane2wav with `args` (already shell-quoted), capturing stdout;
// `shellBefore` runs in its shell first (a ulimit).
inline CliRun Cli(const std::string& args, const std::string& shellBefore = {}) {
    const std::string command = shellBefore + std::string(CORVANE_CLI_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    CliRun run{-1, {}};
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The exit status of a shell command line (with its own redirections).
inline int ShellStatus(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::filesystem::path& p) {
    std::string quoted = "'";
    for (const char c : p.native()) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// corvane2wav as a child process; standard input, output and error are pipes
// (or, for standard error, a descriptor of the test's choosing).
class CliChild {
public:
    explicit CliChild(const std::vector<std::string>& args, int errorFd = -1) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errorFd >= 0 ? errorFd : err[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<std::string> words{CORVANE_CLI_PATH};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, CORVANE_CLI_PATH, &actions, &attributes, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
        if (errorFd >= 0) {
            ::close(err_);
            err_ = -1;
        }
    }
    ~CliChild() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {in_, out_, err_}) {
            if (fd >= 0) ::close(fd);
        }
    }
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    void WriteInput(const std::string& text) const {
        EXPECT_EQ(::write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseInput() {
        ::close(in_);
        in_ = -1;
    }

    // Collects the child's output until `done` holds (checked after every
    // read and every few milliseconds). False when a minute passes first,
    // or when the child closed its output and `done` still does not hold.
    bool WaitFor(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!Pump(5) && out_ < 0 && err_ < 0) return done();
        }
        return true;
    }

    // Waits for the end of the child; its wait status.
    int Wait() {
        WaitFor([] { return false; });
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        return status;
    }

    // True once the child has put its handler on `signal`.
    bool Catches(int signal) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("SigCgt:")) {
                return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
            }
        }
        return false;
    }

    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

private:
    // Reads what is there; false when nothing is left open to read.
    bool Pump(int milliseconds) {
        std::vector<pollfd> fds;
        for (const int fd : {out_, err_}) {
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        }
        if (fds.empty()) return false;
        if (::poll(fds.data(), fds.size(), milliseconds) <= 0) return true;
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            char buffer[4096];
            const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
            int& fd = p.fd == out_ ? out_ : err_;
            std::string& text = p.fd == out_ ? outText_ : errText_;
            if (got > 0) {
                text.append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fd);
                fd = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outText_, errText_;
};

// Modification times to the nanosecond.
inline struct timespec ModificationTime(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mtim;
}

inline void SetModificationTime(const std::filesystem::path& path, struct timespec time) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline bool SameTime(struct timespec a, struct timespec b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// "source" -> "status" of every line of a --json run.
inline std::map<std::string, std::string> StatusesOf(const std::string& json) {
    std::map<std::string, std::string> statuses;
    for (const std::string& line : LinesOf(json)) {
        const auto source = line.find("\"source\":\"");
        const auto status = line.find("\"status\":\"");
        if (source == std::string::npos || status == std::string::npos) continue;
        const std::string path = line.substr(source + 10, line.find('"', source + 10) - source - 10);
        statuses[std::filesystem::path(path).filename().string()] =
            line.substr(status + 10, line.find('"', status + 10) - status - 10);
    }
    return statuses;
}

} // namespace corvane::testing
