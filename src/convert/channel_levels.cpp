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

void ChannelLevelMeter::Take(std::int16_t sample, bool speech) {
    const std::int32_t value = sample;
    const double square = static_cast<double>(value) * value;
    sumSquares_ += square;
    frameSquares_ += square;
    peak_ = std::max(peak_, value < 0 ? -value : value);
    if (value == 32767 || value == -32768) ++clipped_;
    ++samples_;
    frameSpeech_ = frameSpeech_ && speech;
    if (++frameFill_ == frameSamples_) EndFrame();
}

void ChannelLevelMeter::EndFrame() {
    ++frames_;
    if (frameSpeech_ && frameSquares_ > kSpeechMeanSquare * static_cast<double>(frameFill_)) ++speechFrames_;
    frameSquares_ = 0;
    frameFill_ = 0;
    frameSpeech_ = true;
}

void ChannelLevelMeter::Add(std::span<const std::int16_t> samples, bool speech) {
    for (const std::int16_t sample : samples) Take(sample, speech);
}

void ChannelLevelMeter::AddInterleaved(std::span<const std::int16_t> samples, std::size_t first, std::size_t stride) {
    for (std::size_t i = first; i < samples.size(); i += stride) Take(samples[i], true);
}

ChannelLevels ChannelLevelMeter::Figures() const {
    ChannelLevels levels;
    levels.samples = samples_;
    levels.clippedSamples = clipped_;
    levels.peakDbfs = Dbfs(peak_);
    levels.rmsDbfs = samples_ == 0 ? kSilentDbfs : Dbfs(std::sqrt(sumSquares_ / static_cast<double>(samples_)));
    std::uint64_t frames = frames_;
    std::uint64_t speech = speechFrames_;
    if (frameFill_ != 0) {
        ++frames;
        if (frameSpeech_ && frameSquares_ > kSpeechMeanSquare * static_cast<double>(frameFill_)) ++speech;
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
