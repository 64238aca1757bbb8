#include "convert/input/earlier_output.h"

#include <algorithm>
#include <array>

#include "convert/wave_header.h"

namespace corvane::convert {

bool IsEarlierOutput(platform::InputFile& file, std::span<const std::uint8_t> start, const UnmarkedOutput& earlier) {
    const auto header = earlier.header.Bytes();
    if (file.Size() != earlier.size || start.size() < header.size() ||
        !std::ranges::equal(start.first(header.size()), header)) {
        return false;
    }
    if (earlier.written.empty()) return true;
    // This run's output: the marked header, then the same audio.
    auto written = platform::InputFile::OpenWhileWritten(earlier.written);
    if (!written) return false;
    const std::uint64_t audio = earlier.size - header.size();
    if (written->Size() != kMarkedWaveHeaderBytes + audio) return false;
    file.Seek(header.size());
    written->Seek(kMarkedWaveHeaderBytes);
    std::array<std::uint8_t, 32 * 1024> found{};
    std::array<std::uint8_t, 32 * 1024> wanted{};
    for (std::uint64_t left = audio; left > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, found.size()));
        if (file.Read(std::span(found).first(piece)) != piece || written->Read(std::span(wanted).first(piece)) != piece ||
            !std::equal(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(piece), wanted.begin())) {
            return false;
        }
        left -= piece;
    }
    return true;
}

} // namespace corvane::convert
