// Outputs on the file systems users copy to: FAT32, exFAT and NTFS, each an
// image mounted through its FUSE driver (fusefat, exfat-fuse on a loop
// device, ntfs-3g) once for the whole program and unmounted at its end.
// Names that ignore case, coarse times, no hard links and calls the drivers
// do not offer. Where /dev/fuse, the tools or root are missing, the cases
// that need a mount say SKIPPED and why. The last test needs no mount: what
// is not a regular file at an output path is left as it is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/folder_traits.h"
#include "reliability_support.h"

namespace corvane::reliability {
namespace {

using testing::BuildRecording;
using testing::BuildRiff;
using testing::FilesBelow;
using testing::FormatPayload;
using testing::RandomBytes;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

constexpr std::uint16_t kG729 = 0x0083;
constexpr std::uint16_t kG7231 = 0xA100;

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool HasTool(const std::string& name) { return Run("command -v " + name); }

// The stdout of `command`, its last newline dropped.
std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) text += buffer.data();
        ::pclose(pipe);
    }
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

bool IsMountPoint(const fs::path& folder) {
    struct stat self {};
    struct stat parent {};
    return ::stat(folder.c_str(), &self) == 0 && ::stat(folder.parent_path().c_str(), &parent) == 0 &&
           self.st_dev != parent.st_dev;
}

// What each file system is expected to keep, as its driver does.
struct FileSystem {
    std::string name;
    bool ignoresCase;
    std::int64_t timeStep; // nanoseconds
    bool hasLinks;
};

// One image mounted through its FUSE driver; unmounted and detached when
// it goes, also after a failed case.
class MountedImage {
public:
    MountedImage(const FileSystem& fileSystem, const fs::path& folder) : fileSystem_(fileSystem), folder_(folder) {}
    ~MountedImage() {
        if (mounted_) {
            if (!Run("umount " + Root().string())) Run("fusermount -u -z " + Root().string());
        }
        if (!loop_.empty()) Run("losetup -d " + loop_);
    }
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Empty when mounted, else why not.
    std::string Mount() {
        const fs::path image = folder_ / (fileSystem_.name + ".img");
        fs::create_directories(Root());
        std::string mount;
        if (fileSystem_.name == "FAT32") {
            if (!HasTool("mkfs.vfat") || !HasTool("fusefat")) return "mkfs.vfat or fusefat is missing";
            if (!Run("truncate -s 40M " + image.string()) || !Run("mkfs.vfat -F 32 " + image.string())) {
                return "mkfs.vfat failed";
            }
            mount = "fusefat -o rw+ " + image.string() + " " + Root().string();
        } else if (fileSystem_.name == "exFAT") {
            if (!HasTool("mkfs.exfat") || !HasTool("mount.exfat-fuse") || !HasTool("losetup")) {
                return "mkfs.exfat, mount.exfat-fuse or losetup is missing";
            }
            if (!Run("truncate -s 16M " + image.string()) || !Run("mkfs.exfat " + image.string())) {
                return "mkfs.exfat failed";
            }
            loop_ = Output("losetup -f --show " + image.string());
            if (loop_.empty()) return "no loop device (losetup -f --show failed)";
            mount = "mount.exfat-fuse " + loop_ + " " + Root().string();
        } else {
            if (!HasTool("mkntfs") || !HasTool("ntfs-3g")) return "mkntfs or ntfs-3g is missing";
            if (!Run("truncate -s 16M " + image.string()) || !Run("mkntfs -F -Q " + image.string())) {
                return "mkntfs failed";
            }
            mount = "ntfs-3g " + image.string() + " " + Root().string();
        }
        if (!Run(mount)) return "the mount failed: " + mount;
        for (int i = 0; i < 100 && !IsMountPoint(Root()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        mounted_ = IsMountPoint(Root());
        return mounted_ ? "" : "the mount did not appear: " + mount;
    }

    const FileSystem& Kind() const { return fileSystem_; }
    fs::path Root() const { return folder_ / (fileSystem_.name + "-mount"); }

private:
    FileSystem fileSystem_;
    fs::path folder_;
    std::string loop_;
    bool mounted_ = false;
};

// Every file system mounted once for the whole program.
class TargetFileSystems : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        state_ = new State;
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            state_->skipped = "/dev/fuse is missing or not usable";
            return;
        }
        if (::geteuid() != 0) {
            state_->skipped = "not root (mounting images and loop devices needs root)";
            return;
        }
        const std::vector<FileSystem> kinds{
            {"FAT32", true, 2'000'000'000, false},
            {"exFAT", true, 1'000'000'000, false}, // exfat-fuse keeps whole seconds
            {"NTFS", false, 100, true},            // ntfs-3g: POSIX names, 100 ns
        };
        for (const auto& kind : kinds) {
            auto mount = std::make_unique<MountedImage>(kind, state_->images.path());
            if (const std::string why = mount->Mount(); !why.empty()) {
                state_->skipped += (state_->skipped.empty() ? "" : "; ") + kind.name + ": " + why;
                continue;
            }
            state_->mounts.push_back(std::move(mount));
        }
    }
    static void TearDownTestSuite() {
        delete state_;
        state_ = nullptr;
    }

protected:
    void SetUp() override {
        if (state_->mounts.empty()) GTEST_SKIP() << "SKIPPED: " << state_->skipped;
        if (!state_->skipped.empty()) std::printf("SKIPPED in part: %s\n", state_->skipped.c_str());
    }
    static const std::vector<std::unique_ptr<MountedImage>>& Mounts() { return state_->mounts; }

    // A fresh, empty folder on `mount`.
    static fs::path FreshFolder(const MountedImage& mount, const std::string& name) {
        const fs::path folder = mount.Root() / name;
        fs::remove_all(folder);
        fs::create_directories(folder);
        return folder;
    }

private:
    struct State {
        TempFolder images;
        std::vector<std::unique_ptr<MountedImage>> mounts; // unmounted before the images go
        std::string skipped;
        ~State() { mounts.clear(); }
    };
    static inline State* state_ = nullptr;
};

std::string Combined(const CliResult& result) { return result.out + result.err; }

// Hidden files a writer leaves (".<name>.<salt>.part") or a probe.
std::vector<std::string> LeftoverTemporaries(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& name : FilesBelow(folder)) {
        if (name.ends_with(".part")) left.push_back(name);
    }
    return left;
}

void SetTime(const fs::path& path, std::int64_t seconds, long nanoseconds) {
    struct timespec times[2] {};
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_nsec = nanoseconds;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The probe finds in each file system what its driver keeps.
TEST_F(TargetFileSystems, TheProbeFindsCaseAndTimeStepOfEach) {
    for (const auto& mount : Mounts()) {
        SCOPED_TRACE(mount->Kind().name);
        const auto traits = platform::ProbeFolder(mount->Root());
        ASSERT_TRUE(traits);
        EXPECT_EQ(traits->ignoresCase, mount->Kind().ignoresCase);
        EXPECT_EQ(traits->times.step, mount->Kind().timeStep);
        EXPECT_EQ(traits->times.rounding, platform::TimeGrain::Rounding::Down);
        EXPECT_EQ(LeftoverTemporaries(mount->Root()), std::vector<std::string>{}) << "the probe is removed";
        // A folder not made yet is asked of the one above it.
        platform::FolderTraitsCache cache;
        EXPECT_EQ(cache.Of(mount->Root() / "not" / "yet").ignoresCase, mount->Kind().ignoresCase);
    }
}

// Two outputs that differ only in case are one file where names ignore
// case: the later in walk order is kept, the other fails "same output as
// ...", flat and mirrored, also with -u (every night) and split channels.
// Where names keep their case, both are converted.
TEST_F(TargetFileSystems, OutputsThatDifferOnlyInCaseAreOneWhereNamesIgnoreCase) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::array<std::string, 2> sources; // relative to the source folder
        std::uint16_t channels;
        int nights;
    };
    const std::vector<Case> cases{
        {"flat", {}, {"x/call.wav", "y/CALL.wav"}, 1, 1},
        {"mirrored", {"-r"}, {"agent/0001.wav", "Agent/0001.wav"}, 1, 1},
        {"flat, -u on two nights", {"-u"}, {"x/call.wav", "y/CALL.wav"}, 1, 2},
        {"flat, split channels", {"--split-channels"}, {"x/call.wav", "y/CALL.wav"}, 2, 1},
    };
    TempFolder local;
    for (const auto& mount : Mounts()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(mount->Kind().name + ", " + c.what);
            const fs::path source = local / "src";
            fs::remove_all(source);
            std::array<fs::path, 2> references;
            for (std::size_t i = 0; i < 2; ++i) {
                WriteFile(source / c.sources[i], BuildRecording(kG729, c.channels, 3, static_cast<std::uint32_t>(70 + i)));
                // What each alone gives, converted on the local disk.
                references[i] = local / ("ref" + std::to_string(i));
                fs::remove_all(references[i]);
                fs::create_directories(references[i]);
                std::vector<std::string> args = c.args;
                args.push_back((source / c.sources[i]).string());
                args.push_back(references[i].string());
                ASSERT_EQ(RunCli(args, local.path()).status, 0);
            }
            const fs::path target = FreshFolder(*mount, "case");
            for (int night = 1; night <= c.nights; ++night) {
                SCOPED_TRACE("night " + std::to_string(night));
                std::vector<std::string> args = c.args;
                args.push_back(source.string());
                args.push_back(target.string());
                const CliResult result = RunCli(args, local.path());
                const std::string text = Combined(result);
                const auto outputs = FilesBelow(target);
                if (!mount->Kind().ignoresCase) {
                    EXPECT_EQ(result.status, 0) << text;
                    EXPECT_EQ(outputs.size(), 2u * (c.channels == 2 ? 2 : 1)) << text;
                    continue;
                }
                EXPECT_EQ(result.status, 1) << text;
                // Which one was kept: the one the failure names.
                const auto at = text.find("same output as ");
                ASSERT_NE(at, std::string::npos) << text;
                const std::size_t kept = text.find((source / c.sources[1]).string(), at) == at + 15 ? 1 : 0;
                EXPECT_NE(text.find("failed: " + (source / c.sources[1 - kept]).string() + ": same output as " +
                                    (source / c.sources[kept]).string()),
                          std::string::npos)
                    << text;
                const auto expected = FilesBelow(references[kept]);
                ASSERT_EQ(outputs.size(), expected.size()) << text;
                for (std::size_t i = 0; i < outputs.size(); ++i) {
                    EXPECT_EQ(ReadFile(target / outputs[i]), ReadFile(references[kept] / expected[i])) << outputs[i];
                }
                if (night == 2) {
                    EXPECT_NE(text.find("up to date 1"), std::string::npos) << text;
                }
            }
            EXPECT_EQ(LeftoverTemporaries(target), std::vector<std::string>{});
        }
    }
}

// A second -u night finds every output up to date on each file system
// (times compared at the step it keeps them), also after -a is added once;
// a recording whose time moves on by two seconds is converted again.
TEST_F(TargetFileSystems, ASecondUpdateNightFindsEveryOutputUpToDate) {
    TempFolder local;
    const fs::path source = local / "src";
    WriteFile(source / "a" / "one.wav", BuildRecording(kG729, 1, 4, 81));
    WriteFile(source / "a" / "two.wav", BuildRecording(kG729, 2, 4, 82));
    WriteFile(source / "b" / "three.wav", BuildRecording(kG7231, 1, 4, 83));
    // Times with digits below every file system's step.
    SetTime(source / "a" / "one.wav", 1'700'000'001, 987'654'321);
    SetTime(source / "a" / "two.wav", 1'700'000'002, 123'456'789);
    SetTime(source / "b" / "three.wav", 1'700'000'003, 999'999'999);
    for (const auto& mount : Mounts()) {
        SCOPED_TRACE(mount->Kind().name);
        const fs::path target = FreshFolder(*mount, "nightly");
        const auto night = [&](std::vector<std::string> args) {
            args.insert(args.end(), {"-r", "-u", source.string(), target.string()});
            const CliResult result = RunCli(args, local.path());
            EXPECT_EQ(result.status, 0) << Combined(result);
            return Combined(result);
        };
        EXPECT_NE(night({}).find("converted 3, failed 0, passed over 0, up to date 0"), std::string::npos);
        EXPECT_NE(night({}).find("converted 0, failed 0, passed over 0, up to date 3"), std::string::npos);
        // -a added to the nightly run: the earlier outputs are known by their
        // samples and replaced by marked ones once.
        EXPECT_NE(night({"-a"}).find("converted 3, failed 0, passed over 0, up to date 0"), std::string::npos);
        EXPECT_NE(night({"-a"}).find("converted 0, failed 0, passed over 0, up to date 3"), std::string::npos);
        SetTime(source / "a" / "one.wav", 1'700'000'003, 987'654'321);
        EXPECT_NE(night({"-a"}).find("converted 1, failed 0, passed over 0, up to date 2"), std::string::npos);
        SetTime(source / "a" / "one.wav", 1'700'000'001, 987'654'321);
        EXPECT_EQ(LeftoverTemporaries(target), std::vector<std::string>{});
    }
}

// The other leg of a call, a PCM recording of the very header, size and
// whole-second time the G.729A leg's output would have, is never replaced
// under -a: on the local disk and on each file system.
TEST_F(TargetFileSystems, AllEncodingsNeverReplacesARecordingOfTheSameHeaderSizeAndTime) {
    TempFolder local;
    std::vector<fs::path> roots{local / "local-target"};
    for (const auto& mount : Mounts()) roots.push_back(mount->Root());
    for (const fs::path& root : roots) {
        SCOPED_TRACE(root.string());
        const fs::path dir = root / "legs";
        fs::remove_all(dir);
        // 10 s of G.729A: 100 blocks of 100 bytes, 160,000 bytes of PCM out.
        WriteFile(dir / "src" / "call123.wav", BuildRecording(kG729, 1, 100, 91));
        const testing::Bytes pcm =
            BuildRiff({{"fmt ", FormatPayload(1, 1, 2, 16)}, {"data", RandomBytes(160000, 92)}});
        WriteFile(dir / "out" / "call123.wav", pcm);
        // touch -d '2024-03-01 12:00:00' (UTC)
        SetTime(dir / "src" / "call123.wav", 1'709'294'400, 0);
        SetTime(dir / "out" / "call123.wav", 1'709'294'400, 0);
        const CliResult result = RunCli({"-a", (dir / "src").string(), (dir / "out").string()}, local.path());
        EXPECT_EQ(result.status, 1) << Combined(result);
        EXPECT_NE(Combined(result).find("would replace the recording " + (dir / "out" / "call123.wav").string()),
                  std::string::npos)
            << Combined(result);
        EXPECT_EQ(ReadFile(dir / "out" / "call123.wav"), pcm);
        EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{"call123.wav"});
    }
}

// Split channels over the outputs of an earlier run: where there are no
// hard links (FAT, exFAT) the earlier first channel is kept by a copy,
// without the calls the drivers lack (fchmod), and nothing is left behind.
TEST_F(TargetFileSystems, SplitChannelsRunAgainOverTheirOwnOutputs) {
    TempFolder local;
    WriteFile(local / "src" / "call.wav", BuildRecording(kG729, 2, 5, 101));
    ASSERT_EQ(RunCli({"--split-channels", (local / "src").string(), (local / "ref").string()}, local.path()).status, 0);
    for (const auto& mount : Mounts()) {
        SCOPED_TRACE(mount->Kind().name);
        const fs::path target = FreshFolder(*mount, "split");
        for (int run = 1; run <= 2; ++run) {
            const CliResult result =
                RunCli({"--split-channels", (local / "src").string(), target.string()}, local.path());
            EXPECT_EQ(result.status, 0) << Combined(result);
            EXPECT_NE(Combined(result).find("converted 1, failed 0"), std::string::npos) << Combined(result);
        }
        EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"call-1.wav", "call-2.wav"}));
        for (const std::string name : {"call-1.wav", "call-2.wav"}) {
            EXPECT_EQ(ReadFile(target / name), ReadFile(local / "ref" / name)) << name;
        }
    }
}

// On a nearly full target without links the copy that keeps the earlier
// first channel fails part-way: it is removed, both names hold what they
// held before, and no temporary file stays.
TEST_F(TargetFileSystems, AFailedKeepCopyLeavesBothNamesAsTheyWere) {
    TempFolder local;
    // 1,600 bytes per block and channel: about 1 MB per output.
    constexpr std::size_t kBlocks = 640;
    WriteFile(local / "src" / "call.wav", BuildRecording(kG729, 2, kBlocks, 111));
    for (const auto& mount : Mounts()) {
        if (mount->Kind().hasLinks) continue;
        SCOPED_TRACE(mount->Kind().name);
        const fs::path target = FreshFolder(*mount, "full");
        ASSERT_EQ(RunCli({"--split-channels", (local / "src").string(), target.string()}, local.path()).status, 0);
        const auto first = ReadFile(target / "call-1.wav");
        const auto second = ReadFile(target / "call-2.wav");
        // Another recording of that name now, so that the new outputs differ.
        WriteFile(local / "src" / "call.wav", BuildRecording(kG729, 2, kBlocks, 112));
        // Room for the two new outputs and half a copy.
        struct statvfs space {};
        ASSERT_EQ(::statvfs(target.c_str(), &space), 0);
        const std::uint64_t free = std::uint64_t{space.f_bavail} * space.f_frsize;
        if (free == 0) {
            // fusefat tells no free space.
            std::printf("SKIPPED on %s: its driver reports no free space\n", mount->Kind().name.c_str());
            continue;
        }
        const std::uint64_t room = 2 * first.size() + first.size() / 2;
        ASSERT_GT(free, room);
        {
            std::ofstream filler(mount->Root() / "filler", std::ios::binary);
            const std::vector<char> zeros(1 << 20, 0);
            for (std::uint64_t left = free - room; left > 0;) {
                const auto piece = static_cast<std::streamsize>(std::min<std::uint64_t>(left, zeros.size()));
                filler.write(zeros.data(), piece);
                left -= static_cast<std::uint64_t>(piece);
            }
        }
        const CliResult result = RunCli({"--split-channels", (local / "src").string(), target.string()}, local.path());
        fs::remove(mount->Root() / "filler");
        EXPECT_EQ(result.status, 1) << Combined(result);
        EXPECT_NE(Combined(result).find("cannot keep the earlier " + (target / "call-1.wav").string()),
                  std::string::npos)
            << Combined(result);
        EXPECT_EQ(FilesBelow(target), (std::vector<std::string>{"call-1.wav", "call-2.wav"}));
        EXPECT_EQ(ReadFile(target / "call-1.wav"), first);
        EXPECT_EQ(ReadFile(target / "call-2.wav"), second);
        WriteFile(local / "src" / "call.wav", BuildRecording(kG729, 2, kBlocks, 111));
    }
}

// What stands at an output path and is no regular file (a device, a FIFO,
// a socket, a folder, or a symbolic link to one) is refused with its kind
// and left as it is, by a conversion and by decode alike. A symbolic link to
// a regular file is itself replaced by the output; the file it led to stays.
TEST(OutputPaths, ThatAreNoRegularFilesAreRefusedAndLeftAsTheyWere) {
    TempFolder dir;
    WriteFile(dir / "rec.wav", BuildRecording(kG729, 1, 2, 121));
    WriteFile(dir / "frames.bit", RandomBytes(200, 122));
    struct Case {
        std::string what;
        std::function<bool(const fs::path&)> make; // false: cannot be made here
        std::string kind;                           // empty: replaced
        fs::file_type type;                         // of what stands there (links not followed) afterwards
    };
    const auto node = [](mode_t mode, dev_t device) {
        return [=](const fs::path& path) { return ::mknod(path.c_str(), mode, device) == 0; };
    };
    const auto socketAt = [](const fs::path& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (fd < 0 || path.string().size() >= sizeof address.sun_path) return false;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    };
    const std::vector<Case> cases{
        {"a character device (the null device's numbers)", node(S_IFCHR | 0666, makedev(1, 3)), "a character device",
         fs::file_type::character},
        {"a block device", node(S_IFBLK | 0600, makedev(7, 250)), "a block device", fs::file_type::block},
        {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, "a FIFO", fs::file_type::fifo},
        {"a socket", socketAt, "a socket", fs::file_type::socket},
        {"a folder", [](const fs::path& p) { return fs::create_directories(p / "inside"); }, "a folder",
         fs::file_type::directory},
        {"a symbolic link to a FIFO",
         [&](const fs::path& p) {
             return ::mkfifo((p.string() + ".fifo").c_str(), 0666) == 0 &&
                    ::symlink((p.filename().string() + ".fifo").c_str(), p.c_str()) == 0;
         },
         "a FIFO", fs::file_type::symlink},
        {"a symbolic link to a regular file",
         [&](const fs::path& p) {
             WriteFile(p.string() + ".old", testing::Bytes{'o', 'l', 'd'});
             return ::symlink((p.filename().string() + ".old").c_str(), p.c_str()) == 0;
         },
         "", fs::file_type::regular},
    };
    for (const Case& c : cases) {
        for (const bool decode : {false, true}) {
            // A folder given as TARGET is the output folder of a conversion.
            if (!decode && c.type == fs::file_type::directory) continue;
            SCOPED_TRACE(c.what + (decode ? ", decode" : ", convert"));
            const fs::path out = dir / "out" / "call.wav";
            fs::remove_all(dir / "out");
            fs::create_directories(dir / "out");
            if (!c.make(out)) {
                std::printf("SKIPPED: %s cannot be made here\n", c.what.c_str());
                continue;
            }
            const CliResult result =
                decode ? RunCli({"decode", "--codec", "g729a", (dir / "frames.bit").string(), out.string()}, dir.path())
                       : RunCli({(dir / "rec.wav").string(), out.string()}, dir.path());
            EXPECT_EQ(fs::symlink_status(out).type(), c.type);
            if (c.kind.empty()) {
                EXPECT_EQ(result.status, 0) << Combined(result);
                EXPECT_EQ(ReadFile(out.string() + ".old"), (testing::Bytes{'o', 'l', 'd'})) << "the link's file stays";
                continue;
            }
            EXPECT_EQ(result.status, 1) << Combined(result);
            EXPECT_NE(Combined(result).find(out.string() + " is not a regular file: " + c.kind), std::string::npos)
                << Combined(result);
            EXPECT_EQ(LeftoverTemporaries(dir / "out"), std::vector<std::string>{});
        }
    }
    // In a folder run too: the FIFO at one output name fails that recording.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    WriteFile(dir / "src" / "a.wav", BuildRecording(kG729, 1, 2, 123));
    WriteFile(dir / "src" / "b.wav", BuildRecording(kG729, 1, 2, 124));
    ASSERT_EQ(::mkfifo((dir / "out" / "a.wav").c_str(), 0666), 0);
    const CliResult result = RunCli({(dir / "src").string(), (dir / "out").string()}, dir.path());
    EXPECT_EQ(result.status, 1) << Combined(result);
    EXPECT_NE(Combined(result).find((dir / "out" / "a.wav").string() + " is not a regular file: a FIFO"),
              std::string::npos)
        << Combined(result);
    EXPECT_EQ(fs::symlink_status(dir / "out" / "a.wav").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "b.wav"));
}

} // namespace
} // namespace corvane::reliability
