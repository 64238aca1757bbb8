#include "test_platform.h"

#include <array>
#include <fstream>
#include <random>
#include <stdexcept>

#include <stdlib.h>

namespace corvane::app::test {

namespace {

void Put16(std::ofstream& out, std::uint16_t v) {
    const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(bytes, 2);
}

void Put32(std::ofstream& out, std::uint32_t v) {
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

} // namespace

void WriteG729Recording(const std::filesystem::path& path, int blocks) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(100 * blocks);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    Put32(out, 36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    Put32(out, 16);
    Put16(out, 0x0083); // G.729A
    Put16(out, 1);      // channels
    Put32(out, 8000);   // samples per second
    Put32(out, 1000);   // bytes per second
    Put16(out, 10);     // block align: one frame
    Put16(out, 1);      // bits per sample
    out.write("data", 4);
    Put32(out, dataBytes);
    std::mt19937 random(static_cast<std::uint32_t>(blocks));
    for (std::uint32_t i = 0; i < dataBytes; ++i) out.put(static_cast<char>(random() & 0xFF));
}

std::uintmax_t ExpectedOutputSize(int blocks, int bytesPerSample) {
    constexpr int kSamplesPerBlock = 10 * 80;
    return 44 + static_cast<std::uintmax_t>(blocks) * kSamplesPerBlock * bytesPerSample;
}

int FormatTagOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 22> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return 0;
    return header[20] | (header[21] << 8);
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-app-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace corvane::app::test
