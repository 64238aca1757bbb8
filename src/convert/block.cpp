#include "convert/block.h"

#include <algorithm>

namespace corvane::convert {

namespace {

using g729a::G729Decoder;
using g7231::G7231Decoder;

// One channel's 100 bytes of frames, taken out of a block.
using ChannelFrames = std::array<std::uint8_t, kChannelBlockBytes>;

void DecodeG729Channel(std::span<const std::uint8_t, kChannelBlockBytes> frames, std::span<std::int16_t> pcm,
                       G729Decoder& decoder) {
    constexpr std::size_t kFrames = kChannelBlockBytes / g729a::kFrameBytes;
    for (std::size_t i = 0; i < kFrames; ++i) {
        decoder.DecodeFrame(frames.subspan(i * g729a::kFrameBytes).first<g729a::kFrameBytes>(),
                            pcm.subspan(i * g729a::kFrameSamples).first<g729a::kFrameSamples>(), false);
    }
}

void DecodeG7231Channel(std::span<const std::uint8_t, kChannelBlockBytes> frames, std::span<std::int16_t> pcm,
                        G7231Decoder& decoder) {
    constexpr std::size_t kFrames = kChannelBlockBytes / g7231::kSlotBytes;
    for (std::size_t i = 0; i < kFrames; ++i) {
        decoder.DecodeFrame(frames.subspan(i * g7231::kSlotBytes).first<g7231::kSlotBytes>(),
                            pcm.subspan(i * g7231::kFrameSamples).first<g7231::kFrameSamples>(), false);
    }
}

// Splits a two-channel block: frames at even positions to the first
// channel, odd positions to the second, keeping their order.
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

template <std::size_t ChannelSamples, typename Decoder, typename DecodeChannel>
bool DecodeStereo(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                  std::size_t frameBytes, Decoder& first, Decoder& second, std::size_t& byteCount,
                  DecodeChannel decodeChannel) {
    if (input.size() != 2 * kChannelBlockBytes || output.size() < 2 * ChannelSamples) return false;
    ChannelFrames firstFrames{};
    ChannelFrames secondFrames{};
    SplitChannels(input, frameBytes, firstFrames, secondFrames);
    std::array<std::int16_t, ChannelSamples> firstPcm{};
    std::array<std::int16_t, ChannelSamples> secondPcm{};
    decodeChannel(secondFrames, secondPcm, second);
    decodeChannel(firstFrames, firstPcm, first);
    byteCount = JoinChannels(firstPcm, secondPcm, output, mix);
    return true;
}

} // namespace

bool DecodeMonoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                         G729Decoder& decoder, std::size_t& byteCount) {
    if (input.size() != kChannelBlockBytes || output.size() < kG729BlockSamples) return false;
    DecodeG729Channel(input.first<kChannelBlockBytes>(), output, decoder);
    byteCount = kG729BlockSamples * 2;
    return true;
}

bool DecodeStereoG729Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                           G729Decoder& first, G729Decoder& second, std::size_t& byteCount) {
    return DecodeStereo<kG729BlockSamples>(input, output, mix, g729a::kFrameBytes, first, second, byteCount,
                                           DecodeG729Channel);
}

bool DecodeMonoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output,
                          G7231Decoder& decoder, std::size_t& byteCount) {
    if (input.size() != kChannelBlockBytes || output.size() < kG7231BlockSamples) return false;
    DecodeG7231Channel(input.first<kChannelBlockBytes>(), output, decoder);
    byteCount = kG7231BlockSamples * 2;
    return true;
}

bool DecodeStereoG7231Block(std::span<const std::uint8_t> input, std::span<std::int16_t> output, bool mix,
                            G7231Decoder& first, G7231Decoder& second, std::size_t& byteCount) {
    return DecodeStereo<kG7231BlockSamples>(input, output, mix, g7231::kSlotBytes, first, second, byteCount,
                                            DecodeG7231Channel);
}

} // namespace corvane::convert
