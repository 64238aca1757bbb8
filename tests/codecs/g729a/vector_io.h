// Reading the G.729A conformance vectors of tests/data/vectors/g729a.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::g729a::test {

inline std::filesystem::path VectorPath(const std::string& name) {
    return std::filesystem::path(CORVANE_TEST_DATA_DIR) / "vectors" / "g729a" / name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty vector, without an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::int16_t> ReadPcm(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // Pairs are joined low byte first whatever the host's byte order: 0xFE 0xFF becomes 0xFFFE,
    // which the cast to signed turns into -2.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return samples;
}

} // namespace corvane::g729a::test
