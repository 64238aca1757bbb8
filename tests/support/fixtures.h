// Small builders for test fixtures: RIFF/WAVE recordings, temporary folders,
// and WAV header parsing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace corvane::testing {

using Bytes = std::vector<std::uint8_t>;

// The format tags of the two codecs a recording holds.
inline constexpr std::uint16_t kG729 = 0x0083;  // G.729 Annex A
inline constexpr std::uint16_t kG7231 = 0xA100; // G.723.1

inline void Put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void PutTag(Bytes& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

inline std::uint32_t Get32(const Bytes& in, std::size_t at) {
    return std::uint32_t{in.at(at)} | (std::uint32_t{in.at(at + 1)} << 8) | (std::uint32_t{in.at(at + 2)} << 16) |
           (std::uint32_t{in.at(at + 3)} << 24);
}

inline std::uint16_t Get16(const Bytes& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.at(at) | (in.at(at + 1) << 8));
}

// A chunk: 4-character id and payload (padded to even length when written,
// unless `padded` is false, as some writers leave the pad byte out).
struct Chunk {
    std::string id;
    Bytes payload;
    bool padded = true;
};

inline Bytes FormatPayload(std::uint16_t tag, std::uint16_t channels, std::uint16_t blockAlign,
                           std::uint16_t bitsPerSample, std::size_t size = 16) {
    Bytes p;
    Put16(p, tag);
    Put16(p, channels);
    Put32(p, 8000);
    Put32(p, 8000u * blockAlign / (tag == 0x0083 ? 10u : 20u));
    Put16(p, blockAlign);
    Put16(p, bitsPerSample);
    if (size > 16) {
        Put16(p, 0); // extra-format size
        p.resize(size, 0);
    }
    return p;
}

// A RIFF/WAVE file of the given chunks; dataSizeOverride replaces the
// stated size of the "data" chunk when given.
inline Bytes BuildRiff(const std::vector<Chunk>& chunks, std::optional<std::uint32_t> dataSizeOverride = {}) {
    Bytes body;
    PutTag(body, "WAVE");
    for (const Chunk& c : chunks) {
        PutTag(body, c.id.c_str());
        const bool isData = c.id == "data";
        Put32(body, isData && dataSizeOverride ? *dataSizeOverride : static_cast<std::uint32_t>(c.payload.size()));
        body.insert(body.end(), c.payload.begin(), c.payload.end());
        if (c.payload.size() % 2 != 0 && c.padded) body.push_back(0);
    }
    Bytes out;
    PutTag(out, "RIFF");
    Put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Deterministic pseudo-random bytes (frames of speech as far as a decoder
// is concerned: every bit pattern decodes).
inline Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 engine(seed);
    Bytes out(count);
    for (auto& b : out) b = static_cast<std::uint8_t>(engine());
    return out;
}

// A regular G.729A (tag 0x0083) or G.723.1 (0xA100) recording with `blocks`
// blocks of 100 bytes per channel.
inline Bytes BuildRecording(std::uint16_t tag, std::uint16_t channels, std::size_t blocks, std::uint32_t seed = 1) {
    const std::uint16_t frameBytes = tag == 0x0083 ? 10 : 20;
    const std::uint16_t bits = tag == 0x0083 ? 1 : 0;
    return BuildRiff({{"fmt ", FormatPayload(tag, channels, static_cast<std::uint16_t>(frameBytes * channels), bits)},
                      {"data", RandomBytes(blocks * 100u * channels, seed)}});
}

// The one fixture writer: `bytes` as the whole file at `path`, with the
// folders above it made as needed.
inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The one file reader: the whole file (empty when it cannot be read).
inline Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A fresh folder under the system's temporary folder, removed with its
// contents at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::random_device entropy;
        path_ = std::filesystem::temp_directory_path() /
                ("corvane-test-" + std::to_string(entropy()) + std::to_string(entropy()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

// Every regular file below `folder`, as paths relative to it with "/"
// between folders.
inline std::vector<std::string> FilesBelow(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        // "a/b.wav" on every system, the name's bytes (UTF-8 on Windows).
        const auto name = std::filesystem::relative(e.path(), folder).generic_u8string();
        files.emplace_back(name.begin(), name.end());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The builders by their short names: a test file's
// `using namespace corvane::testing::fixtures;` stands for the list of
// using-declarations each file would otherwise repeat.
namespace fixtures {
using corvane::testing::Bytes;
using corvane::testing::BuildRecording;
using corvane::testing::BuildRiff;
using corvane::testing::Chunk;
using corvane::testing::FilesBelow;
using corvane::testing::FormatPayload;
using corvane::testing::Get16;
using corvane::testing::Get32;
using corvane::testing::Put16;
using corvane::testing::Put32;
using corvane::testing::RandomBytes;
using corvane::testing::ReadFile;
using corvane::testing::TempFolder;
using corvane::testing::WriteFile;
using corvane::testing::kG729;
using corvane::testing::kG7231;
} // namespace fixtures

} // namespace corvane::testing
