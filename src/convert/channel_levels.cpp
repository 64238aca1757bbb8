#include "channel_levels.h"

#include <algorithm>
#include <cmath>

namespace corvane::convert {

namespace {

constexpr double kFullScale = 32768.0;
// Frames whose mean square is above this hold speech.
const double kSpeechMeanSquare = std::pow(10.0, kSpeechThresholdDbfs / 10.0) * kFullScale * kFullScale;

double Dbfs(double amplitude) {
    if (amplitude <= 0) return kSilentDbfs;
    return std::max(kSilentDbfs, 20.0 * std::log10(amplitude / kFullScale));
}

} // namespace

ChannelLevelMeter::ChannelLevelMeter(std::uint32_t rate) : frameSamples_(std::max<std::size_t>(1, rate / 100)) {}

void ChannelLevelMeter::TakePiece(const std::int16_t* samples, std::size_t count, std::size_t stride, bool speech) {
    // Integer sums, so that the loop vectorises and the result does not
    // depend on how the samples came in pieces.
    std::uint64_t squares = 0;
    std::int32_t peak = peak_;
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t value = samples[i * stride];
        squares += static_cast<std::uint32_t>(value * value);
        const std::int32_t magnitude = value < 0 ? -value : value;
        peak = magnitude > peak ? magnitude : peak;
        clipped += (value == 32767) | (value == -32768);
    }
    peak_ = peak;
    clipped_ += clipped;
    samples_ += count;
    frameSquares_ += squares;
    frameSpeech_ = frameSpeech_ && speech;
    frameFill_ += count;
    if (frameFill_ == frameSamples_) EndFrame();
}

void ChannelLevelMeter::EndFrame() {
    ++frames_;
    if (frameSpeech_ && static_cast<double>(frameSquares_) > kSpeechMeanSquare * static_cast<double>(frameFill_)) {
        ++speechFrames_;
    }
    sumSquares_ += static_cast<double>(frameSquares_);
    frameSquares_ = 0;
    frameFill_ = 0;
    frameSpeech_ = true;
}

void ChannelLevelMeter::Add(std::span<const std::int16_t> samples, bool speech) {
    AddInterleaved(samples, 0, 1, speech);
}

void ChannelLevelMeter::AddInterleaved(std::span<const std::int16_t> samples, std::size_t first, std::size_t stride,
                                       bool speech) {
    if (first >= samples.size()) return;
    const std::int16_t* at = samples.data() + first;
    std::size_t left = (samples.size() - first + stride - 1) / stride;
    while (left > 0) {
        const std::size_t count = std::min(left, frameSamples_ - frameFill_);
        TakePiece(at, count, stride, speech);
        at += count * stride;
        left -= count;
    }
}

ChannelLevels ChannelLevelMeter::Figures() const {
    ChannelLevels levels;
    levels.samples = samples_;
    levels.clippedSamples = clipped_;
    levels.peakDbfs = Dbfs(peak_);
    const double squares = sumSquares_ + static_cast<double>(frameSquares_);
    levels.rmsDbfs = samples_ == 0 ? kSilentDbfs : Dbfs(std::sqrt(squares / static_cast<double>(samples_)));
    std::uint64_t frames = frames_;
    std::uint64_t speech = speechFrames_;
    if (frameFill_ != 0) {
        ++frames;
        if (frameSpeech_ && static_cast<double>(frameSquares_) > kSpeechMeanSquare * static_cast<double>(frameFill_)) {
            ++speech;
        }
    }
    levels.speechShare = frames == 0 ? 0.0 : static_cast<double>(speech) / static_cast<double>(frames);
    return levels;
}

RecordingLevels LevelsOf(std::span<const ChannelLevelMeter> meters, std::uint32_t rate) {
    RecordingLevels levels;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const ChannelLevels channel = meters[i].Figures();
        const double seconds = rate == 0 ? 0.0 : static_cast<double>(channel.samples) / rate;
        if (seconds > kShortestCallSeconds && channel.speechShare < kSilentSpeechShare) {
            levels.silentChannels.push_back(static_cast<unsigned>(i + 1));
        }
        if (channel.samples != 0 &&
            static_cast<double>(channel.clippedSamples) > kClippingShare * static_cast<double>(channel.samples)) {
            levels.clipping = true;
        }
        levels.channels.push_back(channel);
    }
    return levels;
}

} // namespace corvane::convert
