// The floor of a run over many small recordings: what the file system
// costs when nothing is decoded. Each of THREADS threads takes the next
// recording of SOURCE (every file below it), reads it whole, creates a new
// temporary file in OUTPUT (flat, O_EXCL), writes OUT_BYTES bytes into it,
// optionally syncs it, and renames it over its final name: the same files
// and the same steps as a conversion, without the decoder.
//
//   file_floor SOURCE OUTPUT THREADS OUT_BYTES [BATCH [SYNC]]
//
// BATCH 0 (the default) syncs nothing (the floor on a tmpfs); BATCH 1
// syncs each file before its rename; BATCH N > 1 writes N files, makes them
// durable, then renames them. SYNC says how: "fdatasync" (the default)
// starts the batch's writes together (sync_file_range) and fdatasyncs each
// file; "syncfs" syncs the file system once for the batch (the floor of a
// disk with one sync per batch). Prints files, wall seconds and files per
// second, and the time its own listing of SOURCE took before (not in the
// wall time).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pending {
    int fd;
    std::string temporary;
    std::string final;
};

void Die(const char* what, const std::string& path) {
    std::perror((std::string(what) + " " + path).c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: file_floor SOURCE OUTPUT THREADS OUT_BYTES [BATCH [fdatasync|syncfs]]\n");
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path output = argv[2];
    const int threads = std::atoi(argv[3]);
    const std::size_t outBytes = std::strtoul(argv[4], nullptr, 10);
    const std::size_t batch = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 0;
    const bool syncFileSystem = argc > 6 && std::string(argv[6]) == "syncfs";

    const auto listingStart = std::chrono::steady_clock::now();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::filesystem::create_directories(output);
    const std::vector<char> bytes(outBytes, 'x');

    const auto start = std::chrono::steady_clock::now();
    const double listing = std::chrono::duration<double>(start - listingStart).count();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<char> in(1 << 16);
            std::vector<Pending> held;
            auto placeHeld = [&] {
                if (batch > 0 && syncFileSystem && !held.empty()) {
                    if (::syncfs(held.front().fd) != 0) Die("syncfs", held.front().temporary);
                } else if (held.size() > 1) {
                    for (auto& p : held) (void)::sync_file_range(p.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                }
                for (auto& p : held) {
                    if (batch > 0 && !syncFileSystem && ::fdatasync(p.fd) != 0) Die("fdatasync", p.temporary);
                    if (::rename(p.temporary.c_str(), p.final.c_str()) != 0) Die("rename", p.temporary);
                    ::close(p.fd);
                }
                held.clear();
            };
            for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                const int in_fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (in_fd < 0) Die("open", files[i]);
                while (::read(in_fd, in.data(), in.size()) > 0) {
                }
                ::close(in_fd);
                const std::string name = std::filesystem::path(files[i]).filename().string();
                Pending p{-1, (output / ("." + name + "." + std::to_string(t) + ".part")).string(),
                          (output / name).string()};
                p.fd = ::open(p.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                if (p.fd < 0) Die("create", p.temporary);
                if (::write(p.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                    Die("write", p.temporary);
                }
                held.push_back(std::move(p));
                if (held.size() >= std::max<std::size_t>(batch, 1)) placeHeld();
            }
            placeHeld();
        });
    }
    for (auto& w : workers) w.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu files, %.3f s wall, %.0f files/s, %.3f s listing before\n", files.size(), wall, files.size() / wall,
                listing);
    return 0;
}
