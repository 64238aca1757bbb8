#include "convert/input/plain_wave_view.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace corvane::convert {

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// Format chunks hold a few dozen bytes (an ADPCM one with its coefficients
// fifty); more is damage, and not copied.
constexpr std::uint32_t kLargestFormatBytes = 4096;

} // namespace

PlainWaveView::PlainWaveView(std::uint64_t fileSize) : fileSize_(fileSize) {}

PlainWaveView::PlainWaveView(platform::InputFile& file, const RecordingHeader& header) : fileSize_(file.Size()) {
    if (!header.data) return;
    std::array<std::uint8_t, 4> sizeField{};
    file.Seek(header.formatPosition + 4);
    if (file.Read(sizeField) != sizeField.size()) return;
    std::uint32_t formatBytes = std::uint32_t{sizeField[0]} | (std::uint32_t{sizeField[1]} << 8) |
                                (std::uint32_t{sizeField[2]} << 16) | (std::uint32_t{sizeField[3]} << 24);
    formatBytes = std::min(formatBytes, kLargestFormatBytes);
    std::vector<std::uint8_t> format(formatBytes);
    format.resize(file.Read(format));

    audio_ = *header.data;
    audioBytes_ = audio_->HeldBytes(fileSize_);
    const std::uint64_t formatChunk = 8 + format.size() + format.size() % 2;
    const std::uint64_t riffBytes = 4 + formatChunk + 8 + audioBytes_;
    PutTag(header_, "RIFF");
    // libsndfile takes a file whose RIFF size is 8 and data size 0 for one
    // never closed, and reads its data to the end of the file: the one way
    // its WAV reading takes more audio than 32 bits can count.
    const bool past32Bits = riffBytes > 0xFFFFFFFFu;
    Put32(header_, past32Bits ? 8 : static_cast<std::uint32_t>(riffBytes));
    PutTag(header_, "WAVE");
    PutTag(header_, "fmt ");
    Put32(header_, static_cast<std::uint32_t>(format.size()));
    header_.insert(header_.end(), format.begin(), format.end());
    if (format.size() % 2 != 0) header_.push_back(0);
    PutTag(header_, "data");
    Put32(header_, past32Bits ? 0 : static_cast<std::uint32_t>(audioBytes_));
}

std::uint64_t PlainWaveView::Length() const { return audio_ ? header_.size() + audioBytes_ : fileSize_; }

std::size_t PlainWaveView::Read(platform::InputFile& file, std::uint64_t position, std::span<std::uint8_t> out) const {
    if (!audio_) {
        if (position >= fileSize_) return 0;
        file.Seek(position);
        return file.Read(out);
    }
    std::size_t done = 0;
    if (position < header_.size()) {
        done = static_cast<std::size_t>(std::min<std::uint64_t>(header_.size() - position, out.size()));
        std::copy_n(header_.begin() + static_cast<std::ptrdiff_t>(position), done, out.begin());
        position += done;
    }
    if (done == out.size()) return done;
    const std::uint64_t offset = position - header_.size();
    if (offset >= audioBytes_) return done;
    const auto rest =
        out.subspan(done, static_cast<std::size_t>(std::min<std::uint64_t>(audioBytes_ - offset, out.size() - done)));
    return done + audio_->ReadAt(file, fileSize_, offset, rest);
}

} // namespace corvane::convert
