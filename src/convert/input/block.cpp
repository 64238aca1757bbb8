#include "convert/input/block.h"

#include <algorithm>

namespace corvane::convert {

using g729a::G729Decoder;
using g7231::G7231Decoder;

void SplitChannels(std::span<const std::uint8_t> block, std::size_t frameBytes, ChannelFrames& first,
                   ChannelFrames& second) {
    const std::size_t frames = block.size() / frameBytes;
    for (std::size_t p = 0; p < frames; ++p) {
        auto& channel = (p % 2 == 0) ? first : second;
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(p * frameBytes), frameBytes,
                    channel.begin() + static_cast<std::ptrdiff_t>((p / 2) * frameBytes));
    }
}

std::size_t JoinChannels(std::span<const std::int16_t> first, std::span<const std::int16_t> second,
                         std::span<std::int16_t> output, bool mix) {
    const std::size_t samples = first.size();
    if (mix) {
        for (std::size_t j = 0; j < samples; ++j) output[j] = MixSamples(first[j], second[j]);
        return samples * 2;
    }
    for (std::size_t j = 0; j < samples; ++j) {
        output[2 * j] = first[j];
        output[2 * j + 1] = second[j];
    }
    return samples * 4;
}

std::span<const std::uint8_t> BlockRuns::Frames(unsigned channel) const {
    return std::span<const std::uint8_t>(frames[channel]).first(framesPerChannel * frameBytes);
}

std::span<std::int16_t> BlockRuns::Pcm(unsigned channel) {
    return std::span(pcm[channel]).first(framesPerChannel * frameSamples);
}

namespace {

// Takes a block apart into `runs` (no frames when it is not whole frames).
bool SplitBlock(std::span<const std::uint8_t> input, std::uint16_t channels, std::size_t frameBytes,
                std::size_t frameSamples, BlockRuns& runs) {
    runs.framesPerChannel = 0;
    if ((channels != 1 && channels != 2) ||
        !WholeUnits(input.size(), channels * frameBytes, channels * kChannelBlockBytes)) {
        return false;
    }
    runs.channels = channels;
    runs.frameBytes = frameBytes;
    runs.frameSamples = frameSamples;
    runs.framesPerChannel = input.size() / (channels * frameBytes);
    if (channels == 1) {
        std::copy(input.begin(), input.end(), runs.frames[0].begin());
    } else {
        SplitChannels(input, frameBytes, runs.frames[0], runs.frames[1]);
    }
    return true;
}

// Adds each channel of a split block as a run of its decoder.
template <typename Decoder, typename Run>
void AddChannels(BlockRuns& runs, std::span<Decoder, 2> decoders, std::vector<Decoder*>& groupDecoders,
                 std::vector<Run>& groupRuns) {
    for (unsigned channel = 0; channel < runs.channels; ++channel) {
        groupDecoders.push_back(&decoders[channel]);
        groupRuns.push_back(Run{runs.Frames(channel), runs.Pcm(channel)});
    }
}

} // namespace

BlockRound::BlockRound(std::size_t blocks) {
    g729Decoders_.reserve(2 * blocks);
    g729Runs_.reserve(2 * blocks);
    g7231Decoders_.reserve(2 * blocks);
    g7231Runs_.reserve(2 * blocks);
}

void BlockRound::Clear() {
    g729Decoders_.clear();
    g729Runs_.clear();
    g7231Decoders_.clear();
    g7231Runs_.clear();
}

bool BlockRound::Add(std::span<const std::uint8_t> block, std::uint16_t channels,
                     std::span<g729a::G729Decoder, 2> decoders, BlockRuns& runs) {
    if (!SplitBlock(block, channels, g729a::kFrameBytes, g729a::kFrameSamples, runs)) return false;
    AddChannels(runs, decoders, g729Decoders_, g729Runs_);
    return true;
}

bool BlockRound::Add(std::span<const std::uint8_t> block, std::uint16_t channels,
                     std::span<g7231::G7231Decoder, 2> decoders, BlockRuns& runs) {
    if (!SplitBlock(block, channels, g7231::kSlotBytes, g7231::kFrameSamples, runs)) return false;
    AddChannels(runs, decoders, g7231Decoders_, g7231Runs_);
    return true;
}

void BlockRound::Decode() {
    G729Decoder::DecodeFrameGroup(g729Decoders_, g729Runs_);
    G7231Decoder::DecodeFrameGroup(g7231Decoders_, g7231Runs_);
}

std::size_t JoinBlock(const BlockRuns& runs, std::span<std::int16_t> output, bool mix) {
    const std::size_t samples = runs.framesPerChannel * runs.frameSamples;
    const auto first = std::span(runs.pcm[0]).first(samples);
    if (runs.channels == 1) {
        if (output.size() < samples) return 0;
        std::copy(first.begin(), first.end(), output.begin());
        return samples * 2;
    }
    if (output.size() < (mix ? samples : 2 * samples)) return 0;
    return JoinChannels(first, std::span(runs.pcm[1]).first(samples), output, mix);
}

} // namespace corvane::convert
