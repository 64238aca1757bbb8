// Helpers of the reliability tests: folder snapshots, a full disk, and the
// command line run as a child process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/recording.h"
#include "fixtures.h"
#include "process_limits.h"

namespace corvane::reliability {

namespace fs = std::filesystem;
using namespace testing::fixtures;
using convert::ConvertOutcome;
using convert::ConvertRecording;
using convert::ConvertReport;

// Every regular file below `folder`, hidden ones included, with its bytes.
// Equal snapshots before and after mean nothing was added, removed or changed.
inline std::map<std::string, Bytes> Snapshot(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    std::error_code error;
    if (!fs::exists(folder, error)) return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = testing::ReadFile(e.path());
    }
    return files;
}

inline std::vector<std::string> Names(const std::map<std::string, Bytes>& snapshot) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot) names.push_back(name);
    return names;
}

using testing::FileSizeLimit;

struct CliResult {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// corvane2wav running as a child process, its standard output and error
// captured in files, standard input empty.
class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const fs::path& logFolder,
               std::optional<rlim_t> fileSizeLimit = std::nullopt)
        : out_(logFolder / ("cli-" + std::to_string(std::random_device{}()) + ".out")), err_(out_.string() + ".err") {
        std::vector<std::string> all{CORVANE_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (fileSizeLimit) {
                rlimit limit{};
                getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = *fileSizeLimit;
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~CliProcess() {
        if (pid_ > 0 && !waited_) Wait();
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    CliResult Wait() {
        CliResult result;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) result.status = WEXITSTATUS(status);
        waited_ = true;
        const Bytes out = testing::ReadFile(out_);
        const Bytes err = testing::ReadFile(err_);
        result.out.assign(out.begin(), out.end());
        result.err.assign(err.begin(), err.end());
        std::error_code ignored;
        fs::remove(out_, ignored);
        fs::remove(err_, ignored);
        return result;
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline CliResult RunCli(const std::vector<std::string>& args, const fs::path& logFolder,
                        std::optional<rlim_t> fileSizeLimit = std::nullopt) {
    return CliProcess(args, logFolder, fileSizeLimit).Wait();
}

} // namespace corvane::reliability
